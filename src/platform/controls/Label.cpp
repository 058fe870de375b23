// Static text over the system's STATIC control.
#include "platform/controls/Label.h"

#include <memory>

TLabel::TLabel(TComponent* AOwner) : TWinControl(AOwner) {}

void TLabel::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.ClassName = "STATIC";
  params.SystemClass = true;
  // One line per line break and no wrapping: the text measured by AdjustBounds is the text drawn.
  params.Style = (params.Style & ~static_cast<DWORD>(WS_CLIPCHILDREN)) | SS_LEFTNOWORDWRAP;
  params.Caption = FCaption;
}

void TLabel::SetCaption(const std::string& value) {
  FCaption = value;
  SetWindowTextOf(value);
  AdjustBounds();
}

void TLabel::SetAutoSize(bool value) {
  FAutoSize = value;
  AdjustBounds();
}

bool TLabel::ReadProperty(const TStoredProperty& property) {
  if (property.Name() == "Caption")
    SetCaption(property.AsString());
  else if (property.Name() == "AutoSize")
    SetAutoSize(property.AsBoolean());
  else
    return TWinControl::ReadProperty(property);
  return true;
}

// The stored Width and Height were read after the caption; the caption's own size wins.
void TLabel::Loaded() {
  TWinControl::Loaded();
  AdjustBounds();
}

void TLabel::FontChanged() {
  TWinControl::FontChanged();
  AdjustBounds();
}

void TLabel::AdjustBounds() {
  if (!FAutoSize || Loading() || !Parent()) return;
  const HFONT font = ControlFont();
  if (!font) return;
  const std::unique_ptr<std::remove_pointer_t<HDC>, void (*)(HDC)> dc(
      GetDC(nullptr), [](HDC screen) { ReleaseDC(nullptr, screen); });
  if (!dc) return;
  const HGDIOBJ previous = SelectObject(dc.get(), font);
  // An empty caption still keeps the height of one line, so the label does not vanish.
  const std::string text = FCaption.empty() ? std::string(" ") : FCaption;
  RECT extent{0, 0, 0, 0};
  DrawTextA(dc.get(), text.c_str(), static_cast<int>(text.size()), &extent,
            DT_CALCRECT | DT_EXPANDTABS | DT_NOCLIP);
  SelectObject(dc.get(), previous);
  SetBounds(Left(), Top(), extent.right - extent.left, extent.bottom - extent.top);
}
