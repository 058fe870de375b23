// The extraction progress dialog: a bar, a "Processing:" line and the Abort button, whose
// click only raises FAborted for the extractor to poll.
#pragma once

#include "platform/controls/Button.h"
#include "platform/controls/Label.h"
#include "platform/controls/ProgressBar.h"
#include "platform/forms/Form.h"

class TProgress : public TForm {
 public:
  explicit TProgress(TComponent* AOwner);

  TLabel* lbProcess = nullptr;
  TLabel* lab_Current = nullptr;
  TButton* btnClose = nullptr;
  TProgressBar* pbTotalProgress = nullptr;

  void FormCreate(TObject* Sender);
  void btnCloseClick(TObject* Sender);
  // Raised by Abort, read by the extractor after each entry: the dialog's one public flag, so
  // that no callback runs from the dialog into the extractor.
  bool FAborted = false;
};
