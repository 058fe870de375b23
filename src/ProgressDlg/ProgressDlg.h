// The extraction progress dialog: a bar, a "Processing:" line and the Abort button, whose
// click only raises a flag for the extractor to poll.
#pragma once

#include "platform/controls/Button.h"
#include "platform/forms/Form.h"
#include "platform/controls/Label.h"
#include "platform/controls/ProgressBar.h"

class TProgress : public TForm {
 public:
  explicit TProgress(TComponent* AOwner);

  TLabel* lbProcess = nullptr;
  TLabel* lab_Current = nullptr;
  TButton* btnClose = nullptr;
  TProgressBar* pbTotalProgress = nullptr;

  void FormCreate(TObject* Sender);
  void btnCloseClick(TObject* Sender);
  // Whether Abort was clicked since the dialog was created.
  bool Aborted() const { return FAborted; }

 private:
  bool FAborted = false;
};
