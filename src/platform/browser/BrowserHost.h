// Hosts the system's web browser control inside a window of ours: creates it, keeps it active
// in place over the window's whole client area, hands it URLs, keys, the focus and the zoom,
// listens to its events, and tears it down.
#pragma once

#include <windows.h>
#include <exdisp.h>
#include <ole2.h>
#include <wrl/client.h>

#include <string>

#include "platform/browser/BrowserEvents.h"
#include "platform/browser/BrowserSite.h"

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

// The control's optical zoom, in per cent, for a display density (96 dots per inch: 100).
int OpticalZoomFor(int pixelsPerInch);

class TBrowserHost {
 public:
  // The control is created and activated in place inside `container`, filling its client area,
  // with its events connected and its drop target off (a file dropped on the window opens
  // nothing). Raises EOleSysError when the control cannot be created, activated or listened to.
  explicit TBrowserHost(HWND container);
  ~TBrowserHost();
  TBrowserHost(const TBrowserHost&) = delete;
  TBrowserHost& operator=(const TBrowserHost&) = delete;

  // Fits the control to the container's client area again; call after every resize.
  void Resize();
  // Hands the URL (or a plain file path) to the control; a failure code raises EOleSysError.
  void Navigate(const std::wstring& url);
  // The folder whose files the top page may show (see DecideNavigation); none until set.
  void SetPageFolder(const wchar_t* folder) { FEvents.SetPageFolder(folder); }
  // Makes the control the active object of its window and gives its page the keyboard focus.
  void Focus();
  // Sets the control's optical zoom; a control that cannot zoom keeps its own.
  void SetOpticalZoom(int percent);
  // Lets the active control see a key message before it is translated and dispatched, so that
  // Tab, the arrows and the clipboard keys work inside the page. True: the control used it.
  bool PreTranslateMessage(MSG& message);
  // Deactivates and closes the control and drops every reference to it. Runs on destruction;
  // calling it earlier, or twice, is harmless.
  void Close();

  IWebBrowser2* Browser() const { return FBrowser.Get(); }
  // The control's own window, a child of the container; null once closed.
  HWND ControlWindow() const;
  // References the control holds on our site and on our event sink; zero once it is closed.
  ULONG SiteReferences() const { return FSite.ReferenceCount() + FEvents.ReferenceCount(); }
  // The sink connected to the control's events, for calling it as the control does.
  IDispatch* Events() { return &FEvents; }

 private:
  TOleInitialization FOle;
  TBrowserSite FSite;
  TBrowserEvents FEvents;
  Microsoft::WRL::ComPtr<IConnectionPoint> FEventsPoint;
  DWORD FEventsCookie = 0;
  Microsoft::WRL::ComPtr<IOleObject> FOleObject;
  Microsoft::WRL::ComPtr<IOleInPlaceObject> FInPlaceObject;
  Microsoft::WRL::ComPtr<IOleInPlaceActiveObject> FActiveObject;
  Microsoft::WRL::ComPtr<IWebBrowser2> FBrowser;
};
