// The browser control's host: its creation, in-place activation, sizing, navigation and end.
#include "platform/browser/BrowserHost.h"

#include "platform/base/Exceptions.h"
#include "platform/base/Handles.h"

namespace {

std::string SystemMessage(HRESULT result) {
  char* buffer = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(result), 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  const TLocalMemory owner(buffer);
  std::string text(buffer != nullptr ? buffer : "", length);
  // System texts end in a line break and usually a full stop; the reports add their own.
  while (!text.empty() &&
         (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  return text;
}

// An empty argument for the control's optional parameters (VT_EMPTY needs no clearing).
VARIANT EmptyVariant() {
  VARIANT value;
  VariantInit(&value);
  return value;
}

}  // namespace

void OleCheck(HRESULT result) {
  if (SUCCEEDED(result)) return;
  std::string message = SystemMessage(result);
  if (message.empty()) message = Format("OLE error %.8lX", static_cast<unsigned long>(result));
  throw EOleSysError(message, static_cast<int32_t>(result));
}

TOleInitialization::TOleInitialization() { OleCheck(OleInitialize(nullptr)); }

TOleInitialization::~TOleInitialization() { OleUninitialize(); }

int OpticalZoomFor(int pixelsPerInch) { return MulDiv(pixelsPerInch, 100, 96); }

TBrowserHost::TBrowserHost(HWND container) : FSite(container), FEvents(container) {
  try {
    OleCheck(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER,
                              IID_PPV_ARGS(FOleObject.GetAddressOf())));
    OleCheck(FOleObject->SetClientSite(&FSite));
    RECT bounds;
    GetClientRect(container, &bounds);
    OleCheck(FOleObject->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &FSite, 0, container, &bounds));
    OleCheck(FOleObject.As(&FInPlaceObject));
    OleCheck(FOleObject.As(&FActiveObject));
    OleCheck(FOleObject.As(&FBrowser));
    FEvents.SetBrowser(FBrowser.Get());
    Microsoft::WRL::ComPtr<IConnectionPointContainer> points;
    OleCheck(FOleObject.As(&points));
    OleCheck(points->FindConnectionPoint(DIID_DWebBrowserEvents2, FEventsPoint.GetAddressOf()));
    OleCheck(FEventsPoint->Advise(&FEvents, &FEventsCookie));
    OleCheck(FBrowser->put_RegisterAsDropTarget(VARIANT_FALSE));
    Resize();
  } catch (...) {
    // The destructor does not run for a half-made host; the control must let go of the site
    // before the site's storage goes.
    Close();
    throw;
  }
}

TBrowserHost::~TBrowserHost() { Close(); }

void TBrowserHost::Resize() {
  if (!FInPlaceObject) return;
  RECT bounds;
  GetClientRect(FSite.Container(), &bounds);
  OleCheck(FInPlaceObject->SetObjectRects(&bounds, &bounds));
}

void TBrowserHost::Navigate(const std::wstring& url) {
  if (!FBrowser) throw EInvalidOperation("The web browser is closed");
  const TComString address(SysAllocStringLen(url.data(), static_cast<UINT>(url.size())));
  if (!address) throw EOutOfMemory("Out of memory");
  VARIANT flags = EmptyVariant();
  VARIANT targetFrame = EmptyVariant();
  VARIANT postData = EmptyVariant();
  VARIANT headers = EmptyVariant();
  OleCheck(FBrowser->Navigate(address.Get(), &flags, &targetFrame, &postData, &headers));
}

void TBrowserHost::Focus() {
  if (!FOleObject) return;
  RECT bounds;
  GetClientRect(FSite.Container(), &bounds);
  FOleObject->DoVerb(OLEIVERB_UIACTIVATE, nullptr, &FSite, 0, FSite.Container(), &bounds);
  // A control that activated without taking the focus gets it on its own window.
  const HWND control = ControlWindow();
  const HWND focus = GetFocus();
  if (control != nullptr && focus != control && !IsChild(control, focus)) SetFocus(control);
}

void TBrowserHost::SetOpticalZoom(int percent) {
  if (!FBrowser) return;
  VARIANT zoom;
  VariantInit(&zoom);
  zoom.vt = VT_I4;
  zoom.lVal = percent;
  FBrowser->ExecWB(OLECMDID_OPTICAL_ZOOM, OLECMDEXECOPT_DONTPROMPTUSER, &zoom, nullptr);
}

bool TBrowserHost::PreTranslateMessage(MSG& message) {
  if (!FActiveObject || message.message < WM_KEYFIRST || message.message > WM_KEYLAST) {
    return false;
  }
  const HWND control = ControlWindow();
  if (control == nullptr || (message.hwnd != control && !IsChild(control, message.hwnd))) {
    return false;
  }
  return FActiveObject->TranslateAccelerator(&message) == S_OK;
}

void TBrowserHost::Close() {
  // Results are ignored: this runs on the way out, also after a failed creation, and a control
  // that refuses to deactivate must still lose its site and our event sink.
  FEvents.SetBrowser(nullptr);
  if (FEventsPoint) {
    if (FEventsCookie != 0) FEventsPoint->Unadvise(FEventsCookie);
    FEventsCookie = 0;
    FEventsPoint.Reset();
  }
  if (FInPlaceObject) FInPlaceObject->InPlaceDeactivate();
  if (FOleObject) {
    FOleObject->Close(OLECLOSE_NOSAVE);
    FOleObject->SetClientSite(nullptr);
  }
  FBrowser.Reset();
  FActiveObject.Reset();
  FInPlaceObject.Reset();
  FOleObject.Reset();
}

HWND TBrowserHost::ControlWindow() const {
  HWND window = nullptr;
  if (!FInPlaceObject || FAILED(FInPlaceObject->GetWindow(&window))) return nullptr;
  return window;
}
