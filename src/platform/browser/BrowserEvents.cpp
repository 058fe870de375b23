// The browser control's event sink: navigation, new windows and window.close() from a page.
#include "platform/browser/BrowserEvents.h"

#include <exdispid.h>
#include <shellapi.h>

#include <cwchar>

namespace {

// The control passes the arguments last first; each is checked for the type the event has,
// so a malformed call changes nothing.
VARIANT_BOOL* CancelFlag(const DISPPARAMS& params, UINT index) {
  if (index >= params.cArgs || params.rgvarg[index].vt != (VT_BOOL | VT_BYREF)) return nullptr;
  return params.rgvarg[index].pboolVal;
}

const wchar_t* Text(const VARIANT& value) {
  const VARIANT* text = value.vt == (VT_VARIANT | VT_BYREF) ? value.pvarVal : &value;
  return text != nullptr && text->vt == VT_BSTR && text->bstrVal != nullptr ? text->bstrVal
                                                                            : nullptr;
}

}  // namespace

STDMETHODIMP TBrowserEvents::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDispatch || riid == DIID_DWebBrowserEvents2) {
    *object = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

void TBrowserEvents::SetPageFolder(const wchar_t* folder) {
  const bool fits = std::wcslen(folder) < kNavigationPathCapacity;
  std::wcscpy(FPageFolder, fits ? folder : L"");
}

// No type information: the control calls Invoke with the events' ids directly.
STDMETHODIMP TBrowserEvents::GetTypeInfoCount(UINT*) { return E_NOTIMPL; }
STDMETHODIMP TBrowserEvents::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }
STDMETHODIMP TBrowserEvents::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
  return E_NOTIMPL;
}

STDMETHODIMP TBrowserEvents::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                    EXCEPINFO*, UINT*) {
  if (params == nullptr || (params->cArgs > 0 && params->rgvarg == nullptr)) return E_INVALIDARG;
  switch (id) {
    case DISPID_BEFORENAVIGATE2:
      BeforeNavigate(*params);
      break;
    case DISPID_NEWWINDOW3:
      NewWindow(*params);
      break;
    case DISPID_WINDOWCLOSING:
      WindowClosing(*params);
      break;
    // NewWindow2 carries no address; the NewWindow3 that follows it decides, so it is left be.
    default:
      break;
  }
  return S_OK;
}

// (page, URL, flags, target frame, post data, headers, cancel)
void TBrowserEvents::BeforeNavigate(DISPPARAMS& params) {
  VARIANT_BOOL* cancel = CancelFlag(params, 0);
  if (cancel == nullptr || params.cArgs < 7) return;
  const wchar_t* url = Text(params.rgvarg[5]);
  const VARIANT& page = params.rgvarg[6];
  const bool top = page.vt == VT_DISPATCH && IsTopPage(page.pdispVal);
  wchar_t file[kNavigationPathCapacity];
  const TNavigation decision =
      url ? DecideNavigation(url, FPageFolder, top, file) : TNavigation::Refused;
  if (decision == TNavigation::BookPage) {
    // A folder of the book would be shown as a folder view, with every file to open from it.
    const DWORD attributes = GetFileAttributesW(file);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
      *cancel = VARIANT_TRUE;
    return;
  }
  if (decision == TNavigation::InPage) return;
  *cancel = VARIANT_TRUE;
  if (decision == TNavigation::Shell) OpenInShell(url);
}

// (new window, cancel, flags, the opener's URL, URL): no window of the control's own ever opens;
// a page of the book is shown in this window instead.
void TBrowserEvents::NewWindow(DISPPARAMS& params) {
  VARIANT_BOOL* cancel = CancelFlag(params, 3);
  if (cancel == nullptr || params.cArgs < 5) return;
  *cancel = VARIANT_TRUE;
  const wchar_t* url = Text(params.rgvarg[0]);
  if (url == nullptr) return;
  wchar_t file[kNavigationPathCapacity];
  const TNavigation decision = DecideNavigation(url, FPageFolder, true, file);
  if (decision == TNavigation::Shell) {
    OpenInShell(url);
  } else if (decision == TNavigation::BookPage && FBrowser) {
    // The page as it was judged, its path, so that nothing in the address is read otherwise
    // on the way.
    const BSTR address = SysAllocStringLen(file, static_cast<UINT>(std::wcslen(file)));
    VARIANT empty;
    VariantInit(&empty);
    if (address) FBrowser->Navigate(address, &empty, &empty, &empty, &empty);
    SysFreeString(address);
  }
}

// (is child window, cancel): the page's window.close() is the reader's close, without the
// control's question; the window is closed once the control has returned.
void TBrowserEvents::WindowClosing(DISPPARAMS& params) {
  VARIANT_BOOL* cancel = CancelFlag(params, 0);
  if (cancel == nullptr) return;
  *cancel = VARIANT_TRUE;
  PostMessageA(GetAncestor(FContainer, GA_ROOT), WM_CLOSE, 0, 0);
}

bool TBrowserEvents::IsTopPage(IDispatch* page) const {
  if (page == nullptr || FBrowser == nullptr) return false;
  // COM identity: the same object answers IUnknown with the same pointer.
  IUnknown* pageIdentity = nullptr;
  IUnknown* browserIdentity = nullptr;
  page->QueryInterface(IID_PPV_ARGS(&pageIdentity));
  FBrowser->QueryInterface(IID_PPV_ARGS(&browserIdentity));
  const bool same = pageIdentity != nullptr && pageIdentity == browserIdentity;
  if (pageIdentity != nullptr) pageIdentity->Release();
  if (browserIdentity != nullptr) browserIdentity->Release();
  return same;
}

void TBrowserEvents::OpenInShell(const wchar_t* url) const {
  ShellExecuteW(GetAncestor(FContainer, GA_ROOT), L"open", url, nullptr, nullptr, SW_SHOWNORMAL);
}
