// The browser control's host: its creation, in-place activation, sizing, navigation and end.
#include "BrowserHost.h"

#include "Exceptions.h"
#include "Handles.h"

namespace {

std::string SystemMessage(HRESULT result) {
  char* buffer = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(result), 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  const TLocalMemory owner(buffer);
  std::string text(buffer != nullptr ? buffer : "", length);
  // System texts end in a line break and usually a full stop; the reports add their own.
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' ||
                           text.back() == '.')) {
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

TBrowserHost::TBrowserHost(HWND container) : FSite(container) {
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
  // that refuses to deactivate must still lose its site.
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
