// The browser control's site: answers the control's questions about where it lives.
#include "platform/browser/BrowserSite.h"

#include <wrl/client.h>

namespace {

// The document's command group of questions to its host (mshtmhst.h declares it without
// defining it).
constexpr GUID kDocHostCommandHandler = {
    0xf38bc242, 0xb950, 0x11d1, {0x89, 0x18, 0x00, 0xc0, 0x4f, 0xc2, 0xc8, 0x36}};

}  // namespace

HMENU CreateReaderMenu(IOleCommandTarget* document) {
  OLECMD copy{OLECMDID_COPY, 0};
  const HMENU menu = CreatePopupMenu();
  if (document != nullptr && SUCCEEDED(document->QueryStatus(nullptr, 1, &copy, nullptr)) &&
      (copy.cmdf & OLECMDF_ENABLED)) {
    AppendMenuA(menu, MF_STRING, OLECMDID_COPY, "&Copy");
  }
  AppendMenuA(menu, MF_STRING, OLECMDID_SELECTALL, "Select &All");
  AppendMenuA(menu, MF_STRING, OLECMDID_PRINT, "&Print...");
  return menu;
}

STDMETHODIMP TBrowserSite::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IOleClientSite) {
    *object = static_cast<IOleClientSite*>(this);
  } else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceSite) {
    *object = static_cast<IOleInPlaceSite*>(this);
  } else if (riid == IID_IOleInPlaceUIWindow || riid == IID_IOleInPlaceFrame) {
    *object = static_cast<IOleInPlaceFrame*>(this);
  } else if (riid == IID_IDocHostUIHandler) {
    *object = static_cast<IDocHostUIHandler*>(this);
  } else if (riid == IID_IOleCommandTarget) {
    *object = static_cast<IOleCommandTarget*>(this);
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) TBrowserSite::AddRef() { return ++FReferences; }

// The site belongs to its host, so the last Release does not free it.
STDMETHODIMP_(ULONG) TBrowserSite::Release() {
  if (FReferences > 0) --FReferences;
  return FReferences;
}

STDMETHODIMP TBrowserSite::SaveObject() { return E_NOTIMPL; }

STDMETHODIMP TBrowserSite::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
  if (moniker != nullptr) *moniker = nullptr;
  return E_NOTIMPL;
}

// There is no compound document around the browser; it is the only object.
STDMETHODIMP TBrowserSite::GetContainer(IOleContainer** container) {
  if (container != nullptr) *container = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP TBrowserSite::ShowObject() { return S_OK; }
STDMETHODIMP TBrowserSite::OnShowWindow(BOOL) { return S_OK; }
STDMETHODIMP TBrowserSite::RequestNewObjectLayout() { return E_NOTIMPL; }

STDMETHODIMP TBrowserSite::GetWindow(HWND* window) {
  if (window == nullptr) return E_POINTER;
  *window = FContainer;
  return S_OK;
}

STDMETHODIMP TBrowserSite::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

STDMETHODIMP TBrowserSite::CanInPlaceActivate() { return S_OK; }
STDMETHODIMP TBrowserSite::OnInPlaceActivate() { return S_OK; }
STDMETHODIMP TBrowserSite::OnUIActivate() { return S_OK; }

STDMETHODIMP TBrowserSite::GetWindowContext(IOleInPlaceFrame** frame,
                                            IOleInPlaceUIWindow** document, LPRECT position,
                                            LPRECT clip, LPOLEINPLACEFRAMEINFO frameInfo) {
  if (frame == nullptr || document == nullptr || position == nullptr || clip == nullptr ||
      frameInfo == nullptr) {
    return E_POINTER;
  }
  // The site doubles as the frame; there is no separate document window.
  *frame = static_cast<IOleInPlaceFrame*>(this);
  AddRef();
  *document = nullptr;
  GetClientRect(FContainer, position);
  *clip = *position;
  frameInfo->cb = sizeof(OLEINPLACEFRAMEINFO);
  frameInfo->fMDIApp = FALSE;
  frameInfo->hwndFrame = GetAncestor(FContainer, GA_ROOT);
  frameInfo->haccel = nullptr;
  frameInfo->cAccelEntries = 0;
  return S_OK;
}

STDMETHODIMP TBrowserSite::Scroll(SIZE) { return E_NOTIMPL; }
STDMETHODIMP TBrowserSite::OnUIDeactivate(BOOL) { return S_OK; }
STDMETHODIMP TBrowserSite::OnInPlaceDeactivate() { return S_OK; }
STDMETHODIMP TBrowserSite::DiscardUndoState() { return E_NOTIMPL; }
STDMETHODIMP TBrowserSite::DeactivateAndUndo() { return E_NOTIMPL; }

// The host decides the control's bounds (it always fills the container), so a wish of the
// control to move is acknowledged and otherwise left alone.
STDMETHODIMP TBrowserSite::OnPosRectChange(LPCRECT) { return S_OK; }

// No toolbars are offered to the control.
STDMETHODIMP TBrowserSite::GetBorder(LPRECT) { return INPLACE_E_NOTOOLSPACE; }
STDMETHODIMP TBrowserSite::RequestBorderSpace(LPCBORDERWIDTHS) { return INPLACE_E_NOTOOLSPACE; }
STDMETHODIMP TBrowserSite::SetBorderSpace(LPCBORDERWIDTHS) { return OLE_E_INVALIDRECT; }

// The host asks the control itself for its active object when it needs one, so nothing is
// kept here; holding it would tie the control's lifetime to the site's.
STDMETHODIMP TBrowserSite::SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) { return S_OK; }

// No menus are merged: the launcher window has none.
STDMETHODIMP TBrowserSite::InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) { return E_NOTIMPL; }
STDMETHODIMP TBrowserSite::SetMenu(HMENU, HOLEMENU, HWND) { return S_OK; }
STDMETHODIMP TBrowserSite::RemoveMenus(HMENU) { return E_NOTIMPL; }
STDMETHODIMP TBrowserSite::SetStatusText(LPCOLESTR) { return S_OK; }
STDMETHODIMP TBrowserSite::EnableModeless(BOOL) { return S_OK; }
STDMETHODIMP TBrowserSite::TranslateAccelerator(LPMSG, WORD) { return S_FALSE; }

// Every menu the control would show (over text, images, links, fields) is the reader's menu;
// without the document's command target there is nothing to run, so no menu at all.
STDMETHODIMP TBrowserSite::ShowContextMenu(DWORD, POINT* point, IUnknown* target, IDispatch*) {
  Microsoft::WRL::ComPtr<IOleCommandTarget> document;
  if (point == nullptr || target == nullptr ||
      FAILED(target->QueryInterface(IID_PPV_ARGS(document.GetAddressOf())))) {
    return S_OK;
  }
  const HMENU menu = CreateReaderMenu(document.Get());
  const UINT chosen =
      static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY,
                                       point->x, point->y, 0, FContainer, nullptr));
  DestroyMenu(menu);
  if (chosen != 0) document->Exec(nullptr, chosen, OLECMDEXECOPT_DODEFAULT, nullptr, nullptr);
  return S_OK;
}

STDMETHODIMP TBrowserSite::GetHostInfo(DOCHOSTUIINFO* info) {
  if (info == nullptr) return E_POINTER;
  if (info->cbSize < sizeof(DOCHOSTUIINFO)) return E_INVALIDARG;
  info->dwFlags = DOCHOSTUIFLAG_DPI_AWARE;
  info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
  info->pchHostCss = nullptr;
  info->pchHostNS = nullptr;
  return S_OK;
}

// The control shows its own user interface (S_FALSE: the host did not).
STDMETHODIMP TBrowserSite::ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*,
                                  IOleInPlaceFrame*, IOleInPlaceUIWindow*) {
  return S_FALSE;
}
STDMETHODIMP TBrowserSite::HideUI() { return S_OK; }
STDMETHODIMP TBrowserSite::UpdateUI() { return S_OK; }
STDMETHODIMP TBrowserSite::OnDocWindowActivate(BOOL) { return S_OK; }
STDMETHODIMP TBrowserSite::OnFrameWindowActivate(BOOL) { return S_OK; }
STDMETHODIMP TBrowserSite::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) { return S_OK; }
STDMETHODIMP TBrowserSite::TranslateAccelerator(LPMSG, const GUID*, DWORD) { return S_FALSE; }

// No settings of our own: the control reads the system's.
STDMETHODIMP TBrowserSite::GetOptionKeyPath(LPOLESTR* key, DWORD) {
  if (key != nullptr) *key = nullptr;
  return S_FALSE;
}
STDMETHODIMP TBrowserSite::GetDropTarget(IDropTarget*, IDropTarget** replacement) {
  if (replacement != nullptr) *replacement = nullptr;
  return E_NOTIMPL;
}
// Pages get no object of ours to script.
STDMETHODIMP TBrowserSite::GetExternal(IDispatch** external) {
  if (external != nullptr) *external = nullptr;
  return S_FALSE;
}
STDMETHODIMP TBrowserSite::TranslateUrl(DWORD, LPWSTR, LPWSTR* translated) {
  if (translated != nullptr) *translated = nullptr;
  return S_FALSE;
}
STDMETHODIMP TBrowserSite::FilterDataObject(IDataObject*, IDataObject** filtered) {
  if (filtered != nullptr) *filtered = nullptr;
  return S_FALSE;
}

STDMETHODIMP TBrowserSite::QueryStatus(const GUID* group, ULONG, OLECMD*, OLECMDTEXT*) {
  return group != nullptr && *group == kDocHostCommandHandler ? OLECMDERR_E_NOTSUPPORTED
                                                              : OLECMDERR_E_UNKNOWNGROUP;
}

// A script error: reported handled, and the page's scripts go on (true in `out`). The control's
// Silent switch would do the same, but would also silence the page's own alert boxes.
STDMETHODIMP TBrowserSite::Exec(const GUID* group, DWORD id, DWORD, VARIANT*, VARIANT* out) {
  if (group == nullptr || *group != kDocHostCommandHandler) return OLECMDERR_E_UNKNOWNGROUP;
  if (id != OLECMDID_SHOWSCRIPTERROR) return OLECMDERR_E_NOTSUPPORTED;
  if (out != nullptr) {
    out->vt = VT_BOOL;
    out->boolVal = VARIANT_TRUE;
  }
  return S_OK;
}
