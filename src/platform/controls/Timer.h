// A timer that ticks as WM_TIMER messages of a hidden window of its own, so OnTimer runs on
// the GUI thread inside whatever message loop is running.
#pragma once

#include <windows.h>

#include "platform/base/Component.h"
#include "platform/base/Handles.h"

class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* AOwner);
  ~TTimer() override;

  bool Enabled() const { return FEnabled; }
  // Switching on when the system has no timer left raises EOutOfResources.
  void SetEnabled(bool value);
  unsigned Interval() const { return FInterval; }
  void SetInterval(unsigned milliseconds);
  const TNotifyEvent& OnTimer() const { return FOnTimer; }
  void SetOnTimer(TNotifyEvent handler);

  bool ReadProperty(const TStoredProperty& property) override;
  void Loaded() override;

 private:
  static LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void UpdateTimer();

  TWindowHandle FWindow;
  bool FEnabled = true;
  bool FRunning = false;
  unsigned FInterval = 1000;
  TNotifyEvent FOnTimer;
};
