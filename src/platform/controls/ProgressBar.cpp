// Progress bar over the system's progress control (common controls library).
#include "platform/controls/ProgressBar.h"

#include <commctrl.h>

#include <algorithm>

#include "platform/base/Exceptions.h"

// Wraps the system progress control and tells it about a position only when the bar would visibly
// change. The fields hold the range and position before and after the window exists: values set
// earlier wait there until HandleCreated sends them. SetRange and SetPosition keep the position
// inside the range, and ShowPosition records what the control was last told.
TProgressBar::TProgressBar(TComponent* AOwner) : TWinControl(AOwner) {
  INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&init);
}

void TProgressBar::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.ClassName = PROGRESS_CLASSA;
  params.SystemClass = true;
  params.Style &= ~static_cast<DWORD>(WS_CLIPCHILDREN);
}

void TProgressBar::HandleCreated() {
  // The range goes first: a new control has the range 0 to 100 and would cut a position of 500
  // down to 100.
  SendMessageA(Handle(), PBM_SETRANGE32, static_cast<WPARAM>(FMin), static_cast<LPARAM>(FMax));
  ShowPosition();
}

void TProgressBar::ShowPosition() {
  SendMessageA(Handle(), PBM_SETPOS, static_cast<WPARAM>(FPosition), 0);
  FShown = FPosition;
}

bool TProgressBar::MovesVisibly() {
  if (FPosition == FShown) return false;
  if (FPosition == FMin || FPosition == FMax) return true;
  RECT client{};
  GetClientRect(Handle(), &client);
  const int64_t pixels = std::max<int64_t>(client.right - client.left, 1);
  const int64_t range = int64_t{FMax} - FMin;
  // Measured from the position last shown, so small steps add up. With a range of 0 to 1000000 on
  // a bar 200 pixels wide, the control is told once the difference reaches 5000. The sums are
  // 64-bit because the range can span more than an int32_t holds.
  const int64_t step = int64_t{FPosition} - FShown;
  return (step < 0 ? -step : step) * pixels >= range;
}

void TProgressBar::SetRange(int32_t min, int32_t max) {
  // Checked before any field changes, so a refused range leaves the old one intact; equal ends are
  // accepted.
  if (max < min) throw EInvalidOperation(Format("%s property out of range", "TProgressBar"));
  FMin = min;
  FMax = max;
  FPosition = std::clamp(FPosition, FMin, FMax);
  if (HandleAllocated()) {
    SendMessageA(Handle(), PBM_SETRANGE32, static_cast<WPARAM>(FMin), static_cast<LPARAM>(FMax));
    ShowPosition();
  }
}

void TProgressBar::SetPosition(int32_t value) {
  FPosition = std::clamp(value, FMin, FMax);
  if (HandleAllocated() && MovesVisibly()) ShowPosition();
}

bool TProgressBar::ReadProperty(const TStoredProperty& property) {
  const std::string& name = property.Name();
  if (name == "Min")
    SetMin(property.AsInteger());
  else if (name == "Max")
    SetMax(property.AsInteger());
  else if (name == "Position")
    SetPosition(property.AsInteger());
  else
    return TWinControl::ReadProperty(property);
  return true;
}
