// The browser control's site: answers the control's questions about where it lives.
#include "BrowserSite.h"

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

// The control shows its own context menu and its own user interface (S_FALSE: the host did not).
STDMETHODIMP TBrowserSite::ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) { return S_FALSE; }

STDMETHODIMP TBrowserSite::GetHostInfo(DOCHOSTUIINFO* info) {
  if (info == nullptr) return E_POINTER;
  if (info->cbSize < sizeof(DOCHOSTUIINFO)) return E_INVALIDARG;
  info->dwFlags = DOCHOSTUIFLAG_DPI_AWARE;
  info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
  info->pchHostCss = nullptr;
  info->pchHostNS = nullptr;
  return S_OK;
}

STDMETHODIMP TBrowserSite::ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                                  IOleInPlaceUIWindow*) {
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
