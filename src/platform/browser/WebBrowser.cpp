// The browser control wrapped as a windowed control: our window is the container that the
// browser host activates the control in.
#include "platform/browser/WebBrowser.h"

#include "platform/base/Exceptions.h"

TWebBrowser::TWebBrowser(TComponent* owner) : TWinControl(owner) { SetTabStop(true); }

// The base destructor destroys the window, but by then it can no longer reach this class's
// HandleDestroying; the control must let go of its site while the window still exists.
TWebBrowser::~TWebBrowser() { FHost.reset(); }

void TWebBrowser::Navigate(const std::wstring& url) {
  HandleNeeded();
  if (!FHost) throw EInvalidOperation("The web browser has no window");
  FHost->Navigate(url);
}

IWebBrowser2* TWebBrowser::DefaultInterface() const { return FHost ? FHost->Browser() : nullptr; }

HWND TWebBrowser::ControlWindow() const { return FHost ? FHost->ControlWindow() : nullptr; }

void TWebBrowser::SetPageFolder(const wchar_t* folder) {
  HandleNeeded();
  if (FHost) FHost->SetPageFolder(folder);
}

// The page is drawn at the control's own zoom, which the system does not scale with the window.
void TWebBrowser::DensityChanged(int pixelsPerInch) {
  FOpticalZoom = OpticalZoomFor(pixelsPerInch);
  if (FHost) FHost->SetOpticalZoom(FOpticalZoom);
  TWinControl::DensityChanged(pixelsPerInch);
}

bool TWebBrowser::PreTranslateMessage(MSG& msg) { return FHost && FHost->PreTranslateMessage(msg); }

bool TWebBrowser::ReadProperty(const TStoredProperty& property) {
  if (property.Name() != "ControlData") return TWinControl::ReadProperty(property);
  FControlData = property.AsBinary();
  return true;
}

void TWebBrowser::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.ClassName = "QuivoWebBrowser";
}

void TWebBrowser::HandleCreated() { FHost = std::make_unique<TBrowserHost>(Handle()); }

void TWebBrowser::HandleDestroying() { FHost.reset(); }

LRESULT TWebBrowser::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SIZE && FHost) FHost->Resize();
  // Focus given to the control (by Tab, or by the form on showing) belongs inside the page,
  // with the control active, so that its keys reach the page.
  if (message == WM_SETFOCUS && FHost) FHost->Focus();
  return TWinControl::WndProc(message, wParam, lParam);
}
