// TWebBrowser: the system's web browser control as a child control of a form. The control is
// created with the window and torn down before the window goes; it always fills the window.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/browser/BrowserHost.h"
#include "platform/controls/Control.h"

class TWebBrowser : public TWinControl {
 public:
  explicit TWebBrowser(TComponent* owner);
  ~TWebBrowser() override;

  // Loads the URL (or a plain file path) into the control, creating the window if needed.
  // A failure code from the control raises EOleSysError.
  void Navigate(const std::wstring& url);
  // The control's default interface; null while the window does not exist.
  IWebBrowser2* DefaultInterface() const;
  // The control's own window inside ours; null while there is none.
  HWND ControlWindow() const;
  // The host of the control; null while the window does not exist.
  TBrowserHost* Host() const { return FHost.get(); }
  // The folder whose files the page may show, creating the window if needed; see
  // DecideNavigation.
  void SetPageFolder(const wchar_t* folder);
  // The optical zoom last given to the control for its display's density; 0 before any.
  int OpticalZoom() const { return FOpticalZoom; }

  // The stored state of the control as the layout holds it. The control starts empty
  // whatever it says (only Navigate gives it a document), so it is kept, not applied.
  const std::vector<uint8_t>& ControlData() const { return FControlData; }

  bool PreTranslateMessage(MSG& msg) override;
  bool ReadProperty(const TStoredProperty& property) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void HandleCreated() override;
  void HandleDestroying() override;
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void DensityChanged(int pixelsPerInch) override;

 private:
  std::unique_ptr<TBrowserHost> FHost;
  std::vector<uint8_t> FControlData;
  int FOpticalZoom = 0;
};
