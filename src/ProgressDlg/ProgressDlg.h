// The extraction progress dialog: a bar, a "Processing:" line and the Abort button, whose
// click only raises FAborted for the extractor to poll.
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
  bool FAborted = false;

  void FormCreate(TObject* Sender);
  void btnCloseClick(TObject* Sender);
};
