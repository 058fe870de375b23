// Hosts the system's web browser control inside a window of ours: creates it, keeps it active
// in place over the window's whole client area, hands it URLs and keys, and tears it down.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <exdisp.h>
#include <wrl/client.h>

#include <string>

#include "BrowserSite.h"

// Raises EOleSysError for a failure code, with the system's text for it; success passes.
void OleCheck(HRESULT result);

// OLE for the calling thread, for as long as the holder lives. The browser control needs the
// full OLE services (drag and drop, the clipboard, in-place activation), not COM alone; the
// counts nest, so an application that has already initialised COM keeps its own.
class TOleInitialization {
 public:
  TOleInitialization();
  ~TOleInitialization();
  TOleInitialization(const TOleInitialization&) = delete;
  TOleInitialization& operator=(const TOleInitialization&) = delete;
};

class TBrowserHost {
 public:
  // The control is created and activated in place inside `container`, filling its client area.
  // Raises EOleSysError when the control cannot be created or activated.
  explicit TBrowserHost(HWND container);
  ~TBrowserHost();
  TBrowserHost(const TBrowserHost&) = delete;
  TBrowserHost& operator=(const TBrowserHost&) = delete;

  // Fits the control to the container's client area again; call after every resize.
  void Resize();
  // Hands the URL (or a plain file path) to the control; a failure code raises EOleSysError.
  void Navigate(const std::wstring& url);
  // Lets the active control see a key message before it is translated and dispatched, so that
  // Tab, the arrows and the clipboard keys work inside the page. True: the control used it.
  bool PreTranslateMessage(MSG& message);
  // Deactivates and closes the control and drops every reference to it. Runs on destruction;
  // calling it earlier, or twice, is harmless.
  void Close();

  IWebBrowser2* Browser() const { return FBrowser.Get(); }
  // The control's own window, a child of the container; null once closed.
  HWND ControlWindow() const;
  // References the control holds on our site; zero once it is closed.
  ULONG SiteReferences() const { return FSite.ReferenceCount(); }

 private:
  TOleInitialization FOle;
  TBrowserSite FSite;
  Microsoft::WRL::ComPtr<IOleObject> FOleObject;
  Microsoft::WRL::ComPtr<IOleInPlaceObject> FInPlaceObject;
  Microsoft::WRL::ComPtr<IOleInPlaceActiveObject> FActiveObject;
  Microsoft::WRL::ComPtr<IWebBrowser2> FBrowser;
};
