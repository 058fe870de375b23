// Static text over the system's STATIC control.
#include "Label.h"

// Keeps the caption in FCaption, which CreateParams hands to a new window, while SetCaption, also
// the route for a stored Caption, passes changes on through SetWindowTextOf.
TLabel::TLabel(TComponent* AOwner) : TWinControl(AOwner) {}

void TLabel::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.ClassName = "STATIC";
  params.SystemClass = true;
  // SS_LEFT is zero, so only clearing WS_CLIPCHILDREN changes the style.
  params.Style = (params.Style & ~static_cast<DWORD>(WS_CLIPCHILDREN)) | SS_LEFT;
  params.Caption = FCaption;
}

void TLabel::SetCaption(const std::string& value) {
  FCaption = value;
  SetWindowTextOf(value);
}

bool TLabel::ReadProperty(const TStoredProperty& property) {
  if (property.Name() != "Caption") return TWinControl::ReadProperty(property);
  SetCaption(property.AsString());
  return true;
}
