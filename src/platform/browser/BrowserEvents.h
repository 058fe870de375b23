// The browser control's events that decide where the book's pages may go: every navigation of
// the top page and every new window a page asks for passes the navigation rule, and a page
// that closes its window closes ours.
#pragma once

#include <windows.h>
#include <exdisp.h>
#include <ole2.h>

#include "platform/browser/NavigationRule.h"

// Lives inside its host, like the site: the reference count only tells how many references
// the control holds. Connected to the control's DWebBrowserEvents2 by the host.
class TBrowserEvents final : public IDispatch {
 public:
  // `container` is the window the control lives in; its top-level window is the one a page's
  // window.close() closes and the owner of anything the shell shows.
  explicit TBrowserEvents(HWND container) : FContainer(container) {}
  TBrowserEvents(const TBrowserEvents&) = delete;
  TBrowserEvents& operator=(const TBrowserEvents&) = delete;

  // The control whose top page the events are judged for; null to stop acting on it.
  void SetBrowser(IWebBrowser2* browser) { FBrowser = browser; }
  // Pages inside this folder are shown; without one (or with one too long to read), no file is.
  void SetPageFolder(const wchar_t* folder);
  ULONG ReferenceCount() const { return FReferences; }

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ++FReferences; }
  STDMETHODIMP_(ULONG) Release() override { return FReferences > 0 ? --FReferences : 0; }

  // IDispatch: the control calls Invoke only; the events are told apart by their ids.
  STDMETHODIMP GetTypeInfoCount(UINT* count) override;
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO*, UINT*) override;

 private:
  void BeforeNavigate(DISPPARAMS& params);
  void NewWindow(DISPPARAMS& params);
  void WindowClosing(DISPPARAMS& params);
  bool IsTopPage(IDispatch* page) const;
  void OpenInShell(const wchar_t* url) const;

  HWND FContainer;
  IWebBrowser2* FBrowser = nullptr;
  wchar_t FPageFolder[kNavigationPathCapacity] = {};
  ULONG FReferences = 0;
};
