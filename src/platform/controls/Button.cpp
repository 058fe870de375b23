// Push button over the system's BUTTON control.
#include "platform/controls/Button.h"

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner) { SetTabStop(true); }

void TButton::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.ClassName = "BUTTON";
  params.SystemClass = true;
  params.Style = (params.Style & ~static_cast<DWORD>(WS_CLIPCHILDREN)) | BS_PUSHBUTTON;
  // A caption set before the window exists is merely stored, since SetWindowTextOf does nothing
  // without a handle, so it reaches the new window here.
  params.Caption = FCaption;
}

void TButton::SetCaption(const std::string& value) {
  FCaption = value;
  SetWindowTextOf(value);
}

void TButton::Click() {
  // The button's own modal result (often mrNone) always reaches the form first.
  if (Parent()) Parent()->ChildModalResult(FModalResult);
  // A button without a handler still delivers its modal result.
  if (FOnClick) FOnClick(this);
}

// The BUTTON window sends WM_COMMAND to its parent window, whose WndProc finds this control by its
// handle and calls here; codes other than BN_CLICKED are ignored.
void TButton::CommandNotify(WORD notifyCode) {
  if (notifyCode == BN_CLICKED) Click();
}

bool TButton::ReadProperty(const TStoredProperty& property) {
  const std::string& name = property.Name();
  if (name == "Caption")
    SetCaption(property.AsString());
  else if (name == "ModalResult")
    FModalResult = property.AsInteger();
  else if (name == "OnClick")
    FOnClick = property.AsEvent();
  else
    return TWinControl::ReadProperty(property);
  return true;
}
