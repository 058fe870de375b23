// Timers ticking through a hidden message-only window of their own.
#include "platform/controls/Timer.h"

#include "platform/base/Exceptions.h"
#include "platform/base/WindowClass.h"

namespace {
// Gives each timer component its own message-only window and turns that window's WM_TIMER messages
// into OnTimer calls. The setters store their value and then call UpdateTimer, which decides
// whether the system timer runs. While the component is loading that decision is put off, and
// Loaded makes it once. WndProc finds its way back to the component through the pointer kept in
// the window's user data.
constexpr char kTimerWindowClass[] = "QuivoTimerWindow";
constexpr UINT_PTR kTimerId = 1;
}  // namespace

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {
  RegisterWindowClass({kTimerWindowClass, &TTimer::WndProc});
  HINSTANCE instance = GetModuleHandleA(nullptr);
  HWND window = CreateWindowExA(0, kTimerWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                instance, nullptr);
  if (!window) throw EOutOfResources("Error creating window");
  FWindow.Reset(window);
  // Messages sent while the window is being created arrive before this pointer is set; WndProc
  // sees null and leaves them to DefWindowProcA.
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

TTimer::~TTimer() {
  if (FRunning) KillTimer(FWindow.Get(), kTimerId);
  // The window outlives this body, since FWindow is destroyed after it. Clearing the pointer keeps
  // later messages from reaching a half-destroyed component.
  SetWindowLongPtrA(FWindow.Get(), GWLP_USERDATA, 0);
}

void TTimer::SetEnabled(bool value) {
  FEnabled = value;
  UpdateTimer();
}

void TTimer::SetInterval(unsigned milliseconds) {
  FInterval = milliseconds;
  UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent handler) {
  FOnTimer = std::move(handler);
  UpdateTimer();
}

// Runs the system timer exactly while there is something to tick for.
void TTimer::UpdateTimer() {
  if (Loading()) return;
  // A running timer is stopped first even if it will start again, so any setter call begins a full
  // new interval.
  if (FRunning) {
    KillTimer(FWindow.Get(), kTimerId);
    FRunning = false;
  }
  if (FEnabled && FInterval != 0 && FOnTimer) {
    // On failure FRunning is already false, so the destructor has no timer to kill, while FEnabled
    // keeps the requested value.
    if (!SetTimer(FWindow.Get(), kTimerId, FInterval, nullptr))
      throw EOutOfResources("Not enough timers available");
    FRunning = true;
  }
}

void TTimer::Loaded() {
  TComponent::Loaded();
  UpdateTimer();
}

bool TTimer::ReadProperty(const TStoredProperty& property) {
  const std::string& name = property.Name();
  if (name == "Enabled")
    SetEnabled(property.AsBoolean());
  else if (name == "Interval") {
    const int32_t interval = property.AsInteger();
    // Checked while still signed: cast to unsigned, -1 would become an interval of about 49 days.
    if (interval < 0) throw EReadFormError("Invalid property value for Interval");
    SetInterval(static_cast<unsigned>(interval));
  } else if (name == "OnTimer")
    SetOnTimer(property.AsEvent());
  else
    return TComponent::ReadProperty(property);
  return true;
}

LRESULT CALLBACK TTimer::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* timer = reinterpret_cast<TTimer*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (message == WM_TIMER && timer && wParam == kTimerId) {
    try {
      // A std::exception from the handler is reported here, so it does not unwind through the
      // system's message dispatch.
      if (timer->FOnTimer) timer->FOnTimer(timer);
    } catch (const std::exception& error) {
      ReportHandlerError(error);
    }
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}
