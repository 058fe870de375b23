// The extraction progress dialog.
#include "ProgressDlg/ProgressDlg.h"

TProgress::TProgress(TComponent* AOwner) : TForm(AOwner, "TProgress") {
  PublishField("lbProcess", lbProcess);
  PublishField("lab_Current", lab_Current);
  PublishField("btnClose", btnClose);
  PublishField("pbTotalProgress", pbTotalProgress);
  PublishMethod("FormCreate", [this](TObject* Sender) { FormCreate(Sender); });
  PublishMethod("btnCloseClick", [this](TObject* Sender) { btnCloseClick(Sender); });
  LoadLayout();
}

void TProgress::FormCreate(TObject*) { FAborted = false; }

// Only raises the flag: the extractor polls it between entries and does the stopping.
void TProgress::btnCloseClick(TObject*) {
  FAborted = true;
  SetModalResult(mrCancel);
}
