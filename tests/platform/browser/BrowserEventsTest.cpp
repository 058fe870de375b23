// What the browser host answers the control: the navigation rule on its own, the event sink
// called as the control calls it (navigations, new windows, window.close()), the web and mail
// addresses it hands to the shell, the command target's answer to a script error, the reader's
// context menu and the zoom for a display density.
#include <windows.h>
#include <exdispid.h>
#include <mshtmhst.h>
#include <wrl/client.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/Handles.h"
#include "platform/browser/BrowserHost.h"
#include "platform/browser/NavigationRule.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/viewer/FakeViewer.h"

namespace {

constexpr GUID kDocHostCommandHandler = {
    0xf38bc242, 0xb950, 0x11d1, {0x89, 0x18, 0x00, 0xc0, 0x4f, 0xc2, 0xc8, 0x36}};

std::wstring Widen(const std::string& text) {
  std::wstring wide(text.size() + 1, L'\0');
  wide.resize(static_cast<size_t>(
      MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), static_cast<int>(wide.size())) -
      1));
  return wide;
}

// The file URL the control writes for a path.
std::wstring FileUrl(const std::wstring& path) {
  std::wstring url = L"file:///";
  for (const wchar_t c : path) url += c == L'\\' ? L"/" : c == L' ' ? L"%20" : std::wstring(1, c);
  return url;
}

std::string Narrow(const std::wstring& text) {
  std::string narrow(text.size() * 3 + 1, '\0');
  narrow.resize(
      static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, narrow.data(),
                                              static_cast<int>(narrow.size()), nullptr, nullptr) -
                          1));
  return narrow;
}

const char* Named(TNavigation decision) {
  switch (decision) {
    case TNavigation::BookPage:
      return "book page";
    case TNavigation::InPage:
      return "in page";
    case TNavigation::Shell:
      return "shell";
    case TNavigation::Refused:
      return "refused";
  }
  return "?";
}

// ---- the rule alone: the forms an address can take -------------------------------------------

TEST(NavigationRule, ReadsEveryFormOfAnAddressBeforeItDecides) {
  const wchar_t* book = L"C:\\ProgramData\\Lumbrix\\SE\\B00K";
  struct Case {
    const wchar_t* url;
    bool top;
    TNavigation expected;
    const wchar_t* file;  // the normalised path of a book page
  };
  const std::wstring longName(300, L'a');
  const std::wstring tooLong =
      std::wstring(L"file:///C:/ProgramData/Lumbrix/SE/B00K/") + longName + L".html";
  const std::wstring longWeb = L"https://example.invalid/" + std::wstring(2100, L'x');
  const Case cases[] = {
      {L"C:\\ProgramData\\Lumbrix\\SE\\B00K\\index.html", true, TNavigation::BookPage,
       L"C:\\ProgramData\\Lumbrix\\SE\\B00K\\index.html"},
      {L"file://C:\\ProgramData\\Lumbrix\\SE\\B00K\\index.html", true, TNavigation::BookPage,
       L"C:\\ProgramData\\Lumbrix\\SE\\B00K\\index.html"},
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/pages/a%20b.html#p5", true, TNavigation::BookPage,
       L"C:\\ProgramData\\Lumbrix\\SE\\B00K\\pages\\a b.html"},
      {L"FILE://localhost/c:/programdata/lumbrix/se/b00k/x.htm?q=1", true, TNavigation::BookPage,
       L"c:\\programdata\\lumbrix\\se\\b00k\\x.htm"},
      {L"file:/C:/ProgramData/Lumbrix/SE/B00K/./pages/../p%C3%A4ge.html", true,
       TNavigation::BookPage, L"C:\\ProgramData\\Lumbrix\\SE\\B00K\\p\u00e4ge.html"},
      {L"file:C:/ProgramData/Lumbrix/SE/B00K//pages///x.html", true, TNavigation::BookPage,
       L"C:\\ProgramData\\Lumbrix\\SE\\B00K\\pages\\x.html"},
      // out of the book, however it is spelt
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/../other/x.html", true, TNavigation::Refused,
       nullptr},
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/%2e%2e/other/x.html", true, TNavigation::Refused,
       nullptr},
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K%5c..%5cother/x.html", true, TNavigation::Refused,
       nullptr},
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K2/x.html", true, TNavigation::Refused, nullptr},
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K", true, TNavigation::Refused, nullptr},
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/", true, TNavigation::Refused, nullptr},
      {L"C:\\..\\ProgramData\\Lumbrix\\SE\\B00K\\x.html", true, TNavigation::Refused, nullptr},
      {L"\\\\?\\C:\\ProgramData\\Lumbrix\\SE\\B00K\\x.html", true, TNavigation::Refused, nullptr},
      {L"\\\\.\\C:\\ProgramData\\Lumbrix\\SE\\B00K\\x.html", true, TNavigation::Refused, nullptr},
      {L"\\\\server\\share\\B00K\\x.html", true, TNavigation::Refused, nullptr},
      {L"file://server/share/B00K/x.html", true, TNavigation::Refused, nullptr},
      {L"file:////server/share/B00K/x.html", true, TNavigation::Refused, nullptr},
      {L"C:ProgramData\\Lumbrix\\SE\\B00K\\x.html", true, TNavigation::Refused, nullptr},
      {L"pages\\x.html", true, TNavigation::Refused, nullptr},
      // names Windows would read otherwise than they are written
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/x.html.", true, TNavigation::Refused, nullptr},
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/x.html%20", true, TNavigation::Refused, nullptr},
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/x.html:hidden", true, TNavigation::Refused,
       nullptr},
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/x%00.html", true, TNavigation::Refused, nullptr},
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/x%zz.html", true, TNavigation::Refused, nullptr},
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/x%C3.html", true, TNavigation::Refused, nullptr},
      {tooLong.c_str(), true, TNavigation::Refused, nullptr},
      // programs inside the book are not run from a page
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/setup.EXE", true, TNavigation::Refused, nullptr},
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/tool.hta", true, TNavigation::Refused, nullptr},
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/lib.js", true, TNavigation::Refused, nullptr},
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/notes.json", true, TNavigation::BookPage,
       L"C:\\ProgramData\\Lumbrix\\SE\\B00K\\notes.json"},
      // device names, in any component and every spelling Windows accepts
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/CON", true, TNavigation::Refused, nullptr},
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/nul.html", true, TNavigation::Refused, nullptr},
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/pages/COM1.html", true, TNavigation::Refused,
       nullptr},
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/lpt1.txt", true, TNavigation::Refused, nullptr},
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/AUX.htm", true, TNavigation::Refused, nullptr},
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/PRN", true, TNavigation::Refused, nullptr},
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/CONIN$", true, TNavigation::Refused, nullptr},
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/conout$.html", true, TNavigation::Refused, nullptr},
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/con%20.html", true, TNavigation::Refused, nullptr},
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/com%C2%B9.html", true, TNavigation::Refused,
       nullptr},
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/LPT%C2%B3", true, TNavigation::Refused, nullptr},
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/com0.html", true, TNavigation::Refused, nullptr},
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/aux/index.html", true, TNavigation::Refused,
       nullptr},
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/con%C4%B1n$", true, TNavigation::Refused, nullptr},
      {L"C:\\ProgramData\\Lumbrix\\SE\\B00K\\nul .txt", true, TNavigation::Refused, nullptr},
      {L"C:\\ProgramData\\Lumbrix\\SE\\B00K\\com\u00b2.html", true, TNavigation::Refused, nullptr},
      {L"C:\\ProgramData\\Lumbrix\\SE\\B00K\\com%C2%B9.html", true, TNavigation::Refused, nullptr},
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/console.html", true, TNavigation::BookPage,
       L"C:\\ProgramData\\Lumbrix\\SE\\B00K\\console.html"},
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/com10/icon.html", true, TNavigation::BookPage,
       L"C:\\ProgramData\\Lumbrix\\SE\\B00K\\com10\\icon.html"},
      // the programs that the old list missed
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/help.chm", true, TNavigation::Refused, nullptr},
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/x.application", true, TNavigation::Refused,
       nullptr},
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/x.XBAP", true, TNavigation::Refused, nullptr},
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/x.appref-ms", true, TNavigation::Refused, nullptr},
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/x.SettingContent-ms", true, TNavigation::Refused,
       nullptr},
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/x.sct", true, TNavigation::Refused, nullptr},
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/x.wsc", true, TNavigation::Refused, nullptr},
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/x.msc", true, TNavigation::Refused, nullptr},
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/x.library-ms", true, TNavigation::Refused, nullptr},
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/x.search-ms", true, TNavigation::Refused, nullptr},
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/x.website", true, TNavigation::Refused, nullptr},
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/x.diagcab", true, TNavigation::Refused, nullptr},
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/x.mht", true, TNavigation::Refused, nullptr},
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/x.ps1xml", true, TNavigation::Refused, nullptr},
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/x.dll", true, TNavigation::Refused, nullptr},
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/x.cab", true, TNavigation::Refused, nullptr},
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/x.msix", true, TNavigation::Refused, nullptr},
      // an extension that only begins or ends like a program's is none
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/x.exe1", true, TNavigation::BookPage,
       L"C:\\ProgramData\\Lumbrix\\SE\\B00K\\x.exe1"},
      {L"file:///C:/ProgramData/Lumbrix/SE/B00K/x.xe", true, TNavigation::BookPage,
       L"C:\\ProgramData\\Lumbrix\\SE\\B00K\\x.xe"},
      // a plain path is read as the control reads it: "#" begins the place, "%41" is an escape
      {L"C:\\ProgramData\\Lumbrix\\SE\\B00K\\setup.exe#x", true, TNavigation::Refused, nullptr},
      {L"C:\\ProgramData\\Lumbrix\\SE\\B00K\\setup.ex%65", true, TNavigation::Refused, nullptr},
      {L"C:\\ProgramData\\Lumbrix\\SE\\B00K\\%2e%2e\\other\\x.html", true, TNavigation::Refused,
       nullptr},
      {L"C:\\ProgramData\\Lumbrix\\SE\\B00K\\x.html%2e", true, TNavigation::Refused, nullptr},
      {L"C:\\ProgramData\\Lumbrix\\SE\\B00K\\index.html#p5", true, TNavigation::BookPage,
       L"C:\\ProgramData\\Lumbrix\\SE\\B00K\\index.html"},
      {L"C:\\ProgramData\\Lumbrix\\SE\\B00K\\a%20b.html", true, TNavigation::BookPage,
       L"C:\\ProgramData\\Lumbrix\\SE\\B00K\\a b.html"},
      {L"C:\\ProgramData\\Lumbrix\\SE\\B00K\\50%off.html", true, TNavigation::BookPage,
       L"C:\\ProgramData\\Lumbrix\\SE\\B00K\\50%off.html"},
      // schemes
      {L"JavaScript:turn(1)", true, TNavigation::InPage, nullptr},
      {L"about:blank", true, TNavigation::InPage, nullptr},
      {L"about:settings", true, TNavigation::Refused, nullptr},
      {L"HTTPS://example.invalid/a?b=c#d", true, TNavigation::Shell, nullptr},
      {L"http://example.invalid/", true, TNavigation::Shell, nullptr},
      {L"mailto:reader@example.invalid", true, TNavigation::Shell, nullptr},
      {L"http:example.invalid", true, TNavigation::Refused, nullptr},
      {L"https://example.invalid/\" --other", true, TNavigation::Refused, nullptr},
      {L"https://example.invalid/a b", true, TNavigation::Refused, nullptr},
      {L"https://ex\u00e4mple.invalid/", true, TNavigation::Refused, nullptr},
      {longWeb.c_str(), true, TNavigation::Refused, nullptr},
      {L"ftp://example.invalid/x", true, TNavigation::Refused, nullptr},
      {L"vbscript:msgbox(1)", true, TNavigation::Refused, nullptr},
      {L"ms-settings:display", true, TNavigation::Refused, nullptr},
      {L"res://ieframe.dll/x", true, TNavigation::Refused, nullptr},
      {L" https://example.invalid/", true, TNavigation::Refused, nullptr},
      {L"", true, TNavigation::Refused, nullptr},
      // a frame inside a page loads what its page asks
      {L"https://video.example.invalid/embed", false, TNavigation::InPage, nullptr},
      {L"file:///C:/Windows/win.ini", false, TNavigation::InPage, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.url).substr(0, 120) + (c.top ? " (top page)" : " (frame)"));
    wchar_t file[kNavigationPathCapacity] = L"untouched";
    EXPECT_STREQ(Named(c.expected), Named(DecideNavigation(c.url, book, c.top, file)));
    EXPECT_EQ(std::wstring(c.file ? c.file : L"untouched"), std::wstring(file));
  }
}

TEST(NavigationRule, AFolderThatCannotBeReadShowsNoFile) {
  for (const wchar_t* folder :
       {L"", L"pages", L"\\\\server\\share\\B00K", L"C:\\B00K\\..\\..\\x"}) {
    SCOPED_TRACE(Narrow(folder));
    EXPECT_EQ(TNavigation::Refused, DecideNavigation(L"C:\\B00K\\index.html", folder, true));
    EXPECT_EQ(TNavigation::Shell, DecideNavigation(L"https://example.invalid/", folder, true));
  }
  // The folder is read as a folder whatever way it is written.
  EXPECT_EQ(TNavigation::BookPage, DecideNavigation(L"C:\\B00K\\index.html", L"c:/b00k/", true));
  EXPECT_EQ(TNavigation::BookPage,
            DecideNavigation(L"C:\\B00K\\index.html", L"C:\\x\\..\\B00K", true));
}

TEST(OpticalZoom, FollowsTheDisplaysDensity) {
  const std::pair<int, int> cases[] = {{96, 100}, {120, 125}, {144, 150}, {192, 200}, {288, 300}};
  for (const auto& [density, percent] : cases)
    EXPECT_EQ(percent, OpticalZoomFor(density)) << density << " dpi";
}

// ---- the sink and the site, called as the control calls them ----------------------------------

// A web or mail program for the test: a scheme's "open" command runs the fake viewer, which
// logs the address it was given. Windows reads the user's classes first, Wine the machine's;
// both are set, and what was there before is put back.
class TSchemeStandIn {
 public:
  explicit TSchemeStandIn(const char* scheme)
      : FKey(std::string("Software\\Classes\\") + scheme + "\\shell\\open\\command") {
    const std::string command = Quoted(QUIVO_STAND_IN) + " \"%1\"";
    for (int i = 0; i < 2; ++i) {
      TRegistryKey key;
      RegCreateKeyExA(FRoots[i], FKey.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                      key.Receive(), nullptr);
      char old[1024];
      DWORD size = sizeof old;
      DWORD type = 0;
      if (RegQueryValueExA(key.Get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(old),
                           &size) == ERROR_SUCCESS &&
          type == REG_SZ) {
        FOld[i] = std::string(old, size > 0 ? size - 1 : 0);
        FHadOld[i] = true;
      }
      RegSetValueExA(key.Get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                     static_cast<DWORD>(command.size() + 1));
    }
  }
  ~TSchemeStandIn() {
    for (int i = 0; i < 2; ++i) {
      TRegistryKey key;
      if (RegOpenKeyExA(FRoots[i], FKey.c_str(), 0, KEY_WRITE, key.Receive()) != ERROR_SUCCESS)
        continue;
      if (FHadOld[i]) {
        RegSetValueExA(key.Get(), nullptr, 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(FOld[i].c_str()),
                       static_cast<DWORD>(FOld[i].size() + 1));
      } else {
        RegDeleteValueA(key.Get(), nullptr);
      }
    }
  }
  TSchemeStandIn(const TSchemeStandIn&) = delete;
  TSchemeStandIn& operator=(const TSchemeStandIn&) = delete;

 private:
  const HKEY FRoots[2] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};
  std::string FKey;
  std::string FOld[2];
  bool FHadOld[2] = {false, false};
};

// The addresses the stand-in programs were given, once `count` have arrived (or the bound has
// passed) and each of those programs has ended; the last argument of each logged command line.
std::vector<std::string> HandedAddresses(const TFakeViewerLog& log, size_t count) {
  std::vector<TViewerStart> starts = log.Starts();
  for (int i = 0; i < 400 && starts.size() < count; ++i) {
    Sleep(50);
    starts = log.Starts();
  }
  for (const TViewerStart& start : starts) WaitForProcessEnd(start.processId, 10000);
  std::vector<std::string> addresses;
  for (const TViewerStart& start : log.Starts()) {
    const std::string& line = start.commandLine;
    const size_t close = line.find_last_of('"');
    const size_t open = close == std::string::npos || close == 0
                            ? std::string::npos
                            : line.find_last_of('"', close - 1);
    addresses.push_back(open == std::string::npos ? line : line.substr(open + 1, close - open - 1));
  }
  std::sort(addresses.begin(), addresses.end());
  return addresses;
}

// A page object that is not the control itself: a frame inside the page.
class TFramePage final : public IDispatch {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
    if (riid != IID_IUnknown && riid != IID_IDispatch) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<IDispatch*>(this);
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                      UINT*) override {
    return E_NOTIMPL;
  }
};

// The arguments of one event as the control passes them (last first), and its call.
class TEvent {
 public:
  // BeforeNavigate2(page, URL, flags, target frame, post data, headers, cancel),
  // NewWindow3(new window, cancel, flags, opener's URL, URL) or
  // WindowClosing(is child window, cancel).
  TEvent(DISPID id, const std::wstring& url = L"", IDispatch* page = nullptr) : FId(id) {
    VariantInit(&FEmpty);
    VariantInit(&FUrl);
    FUrl.vt = VT_BSTR;
    FUrl.bstrVal = SysAllocStringLen(url.data(), static_cast<UINT>(url.size()));
    for (VARIANT& argument : FArguments) VariantInit(&argument);
    const auto byReference = [](VARIANT& argument, VARIANT* value) {
      argument.vt = VT_VARIANT | VT_BYREF;
      argument.pvarVal = value;
    };
    const auto cancel = [this](VARIANT& argument) {
      argument.vt = VT_BOOL | VT_BYREF;
      argument.pboolVal = &FCancel;
    };
    if (id == DISPID_BEFORENAVIGATE2) {
      FCount = 7;
      FArguments[6].vt = VT_DISPATCH;
      FArguments[6].pdispVal = page;
      byReference(FArguments[5], &FUrl);
      for (int i = 1; i <= 4; ++i) byReference(FArguments[i], &FEmpty);
      cancel(FArguments[0]);
    } else if (id == DISPID_NEWWINDOW3) {
      FCount = 5;
      FArguments[4].vt = VT_DISPATCH | VT_BYREF;
      FArguments[4].ppdispVal = &FNewWindow;
      cancel(FArguments[3]);
      FArguments[2].vt = VT_I4;
      FArguments[1] = FUrl;  // the opener's address; the sink does not read it
      FArguments[0] = FUrl;
    } else {
      FCount = 2;
      FArguments[1].vt = VT_BOOL;
      FArguments[1].boolVal = VARIANT_TRUE;
      cancel(FArguments[0]);
    }
  }
  ~TEvent() { SysFreeString(FUrl.bstrVal); }
  TEvent(const TEvent&) = delete;
  TEvent& operator=(const TEvent&) = delete;

  // Calls the sink with the event; true when the sink cancelled what the event announced.
  bool SendTo(IDispatch* sink) {
    DISPPARAMS params{FArguments, nullptr, FCount, 0};
    EXPECT_EQ(S_OK, sink->Invoke(FId, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                 nullptr, nullptr, nullptr));
    return FCancel == VARIANT_TRUE;
  }
  IDispatch* NewWindow() const { return FNewWindow; }

 private:
  DISPID FId;
  VARIANT FArguments[7];
  UINT FCount = 0;
  VARIANT FUrl;
  VARIANT FEmpty;
  VARIANT_BOOL FCancel = VARIANT_FALSE;
  IDispatch* FNewWindow = nullptr;
};

// A top-level window that counts the WM_CLOSE messages it gets; the host lives in it.
class TClosingWatch {
 public:
  TClosingWatch() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = &WindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "BrowserEventsTestContainer";
    RegisterClassA(&windowClass);
    FWindow = CreateWindowA(windowClass.lpszClassName, "container", WS_OVERLAPPEDWINDOW, 0, 0, 400,
                            300, nullptr, nullptr, windowClass.hInstance, nullptr);
    SetWindowLongPtrA(FWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&FCloses));
  }
  ~TClosingWatch() { DestroyWindow(FWindow); }
  TClosingWatch(const TClosingWatch&) = delete;
  TClosingWatch& operator=(const TClosingWatch&) = delete;

  HWND Handle() const { return FWindow; }
  // Handles what is pending for the window and tells how many closes arrived so far.
  int Closes() {
    MSG message;
    while (PeekMessageW(&message, FWindow, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    return FCloses;
  }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
      ++*reinterpret_cast<int*>(GetWindowLongPtrA(window, GWLP_USERDATA));
      return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
  }
  HWND FWindow = nullptr;
  int FCloses = 0;
};

struct TComApartment {
  TComApartment() { CoInitialize(nullptr); }
  ~TComApartment() { CoUninitialize(); }
};

// Wine's control announces a navigation from a task it posts to its own window: the thread's
// messages are handled until `done` says so (or a bound has passed).
template <class Done>
void HandleMessagesUntil(const Done& done) {
  for (int i = 0; i < 1000 && !done(); ++i) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    Sleep(10);
  }
}

std::wstring LocationUrl(IWebBrowser2* browser) {
  TComString url;
  browser->get_LocationURL(url.Receive());
  return url ? url.Get() : L"";
}

class BrowserEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateDirectoryA((FBook / "pages").string().c_str(), nullptr);
    for (const char* page : {"index.html", "pages\\two.html"}) {
      const HANDLE file = CreateFileA((FBook / page).string().c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_ALWAYS, 0, nullptr);
      CloseHandle(file);
    }
    FHost = std::make_unique<TBrowserHost>(FWindow.Handle());
    FHost->SetPageFolder(Widen(FBook.Path()).c_str());
  }
  void TearDown() override { FHost.reset(); }

  std::wstring Book(const char* relative = "") const { return Widen((FBook / relative).string()); }

  TComApartment FApartment;
  TClosingWatch FWindow;
  testsupport::ScratchFolder FBook{"browser events"};
  std::unique_ptr<TBrowserHost> FHost;
};

// The table the launcher lives by, through the sink as the control calls it: what stays,
// what is cancelled, and exactly which addresses reach the reader's web and mail programs.
TEST_F(BrowserEvents, EveryNavigationOfThePageIsDecidedAndTheWebGoesToTheShell) {
  const TFakeViewerLog log;
  const TSchemeStandIn https("https");
  const TSchemeStandIn mailto("mailto");
  TFramePage frame;
  IDispatch* top = FHost->Browser();
  const std::wstring bookUrl = FileUrl(Book("index.html"));
  struct Case {
    const char* name;
    IDispatch* page;
    std::wstring url;
    bool cancelled;
    const char* handed;  // what the shell gets, or null
  };
  const Case cases[] = {
      {"book page", top, Book("index.html"), false, nullptr},
      {"book page as a file URL", top, bookUrl, false, nullptr},
      {"page in a subfolder", top, Book("pages\\two.html"), false, nullptr},
      {"a folder of the book", top, Book("pages"), true, nullptr},
      {"file outside the book", top, L"C:\\windows\\win.ini", true, nullptr},
      {".. out of the book", top, Book("pages\\..\\..\\other.html"), true, nullptr},
      {"https", top, L"https://example.invalid/book/page?x=1", true,
       "https://example.invalid/book/page?x=1"},
      {"mailto", top, L"mailto:reader@example.invalid?subject=Book", true,
       "mailto:reader@example.invalid?subject=Book"},
      {"javascript:", top, L"javascript:turnPage(2)", false, nullptr},
      {"about:blank", top, L"about:blank", false, nullptr},
      {"another scheme", top, L"ftp://example.invalid/file", true, nullptr},
      {"a UNC path", top, L"\\\\server\\share\\index.html", true, nullptr},
      {"a frame's https page", &frame, L"https://video.example.invalid/embed", false, nullptr},
      {"a program in the book", top, Book("setup.exe"), true, nullptr},
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TEvent event(DISPID_BEFORENAVIGATE2, c.url, c.page);
    EXPECT_EQ(c.cancelled, event.SendTo(FHost->Events()));
    if (c.handed) expected.push_back(c.handed);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, HandedAddresses(log, expected.size()));
}

// Wine's control announces its own navigations to the sink too: a web address given to the
// control never replaces the book, and goes to the shell.
TEST_F(BrowserEvents, TheControlsOwnNavigationPassesTheSink) {
  const TFakeViewerLog log;
  const TSchemeStandIn https("https");
  FHost->Navigate(Book("index.html"));
  const std::wstring shown = LocationUrl(FHost->Browser());
  EXPECT_NE(std::wstring::npos, shown.find(L"index.html")) << Narrow(shown);
  FHost->Navigate(L"https://example.invalid/through-the-control");
  HandleMessagesUntil([&] { return !log.Starts().empty(); });
  EXPECT_EQ(std::vector<std::string>{"https://example.invalid/through-the-control"},
            HandedAddresses(log, 1));
  EXPECT_EQ(shown, LocationUrl(FHost->Browser()));
}

// No window of the control's own ever opens: a book page asked for in a new window is shown in
// this one, the web goes to the shell, anything else nowhere.
TEST_F(BrowserEvents, NewWindowsFollowTheSameRule) {
  const TFakeViewerLog log;
  const TSchemeStandIn https("https");
  FHost->Navigate(Book("index.html"));
  struct Case {
    const char* name;
    std::wstring url;
    const wchar_t* shownAfter;  // a part of the location afterwards
  };
  const Case cases[] = {
      {"file outside the book", L"file:///C:/windows/win.ini", L"index.html"},
      {"about:blank", L"about:blank", L"index.html"},
      {"https", L"https://example.invalid/new-window", L"index.html"},
      {"book page", FileUrl(Book("pages\\two.html")), L"two.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TEvent event(DISPID_NEWWINDOW3, c.url);
    EXPECT_TRUE(event.SendTo(FHost->Events()));
    EXPECT_EQ(nullptr, event.NewWindow());
    HandleMessagesUntil(
        [&] { return LocationUrl(FHost->Browser()).find(c.shownAfter) != std::wstring::npos; });
    const std::wstring shown = LocationUrl(FHost->Browser());
    EXPECT_NE(std::wstring::npos, shown.find(c.shownAfter)) << Narrow(shown);
  }
  EXPECT_EQ(std::vector<std::string>{"https://example.invalid/new-window"},
            HandedAddresses(log, 1));
}

// window.close() from the page: the control's question is cancelled and the window around the
// control is asked to close, once, as the reader's close would.
TEST_F(BrowserEvents, WindowCloseFromThePageClosesTheWindowWithoutAQuestion) {
  EXPECT_EQ(0, FWindow.Closes());
  TEvent event(DISPID_WINDOWCLOSING);
  EXPECT_TRUE(event.SendTo(FHost->Events()));
  EXPECT_EQ(1, FWindow.Closes());
}

// The sink is the one the control calls for its events (Wine's control, without an HTML engine,
// fires none of them here, so the test asks the control whom it would call).
TEST_F(BrowserEvents, TheEventsAreConnectedAndAFileDroppedOpensNothing) {
  Microsoft::WRL::ComPtr<IConnectionPointContainer> points;
  ASSERT_EQ(S_OK, FHost->Browser()->QueryInterface(IID_PPV_ARGS(points.GetAddressOf())));
  Microsoft::WRL::ComPtr<IConnectionPoint> events;
  ASSERT_EQ(S_OK, points->FindConnectionPoint(DIID_DWebBrowserEvents2, events.GetAddressOf()));
  Microsoft::WRL::ComPtr<IEnumConnections> connections;
  ASSERT_EQ(S_OK, events->EnumConnections(connections.GetAddressOf()));
  int ours = 0;
  CONNECTDATA connection{};
  while (connections->Next(1, &connection, nullptr) == S_OK) {
    if (connection.pUnk == static_cast<IUnknown*>(FHost->Events())) ++ours;
    connection.pUnk->Release();
  }
  EXPECT_EQ(1, ours);

  VARIANT_BOOL dropTarget = VARIANT_TRUE;
  ASSERT_EQ(S_OK, FHost->Browser()->get_RegisterAsDropTarget(&dropTarget));
  EXPECT_EQ(VARIANT_FALSE, dropTarget);
  const ULONG connected = FHost->SiteReferences();
  FHost->Close();
  EXPECT_GT(connected, 0u);
  EXPECT_EQ(0u, FHost->SiteReferences()) << "the sink is let go with the control";
}

// The document's command target asks its host about a script error: handled, and the page's
// scripts go on. Every other question keeps the control's own answer.
TEST_F(BrowserEvents, AScriptErrorIsReportedHandledAndTheScriptsGoOn) {
  Microsoft::WRL::ComPtr<IOleObject> object;
  ASSERT_EQ(S_OK, FHost->Browser()->QueryInterface(IID_PPV_ARGS(object.GetAddressOf())));
  Microsoft::WRL::ComPtr<IOleClientSite> site;
  ASSERT_EQ(S_OK, object->GetClientSite(site.GetAddressOf()));
  Microsoft::WRL::ComPtr<IOleCommandTarget> host;
  ASSERT_EQ(S_OK, site.As(&host));

  VARIANT out;
  VariantInit(&out);
  EXPECT_EQ(S_OK, host->Exec(&kDocHostCommandHandler, OLECMDID_SHOWSCRIPTERROR, 0, nullptr, &out));
  EXPECT_EQ(VT_BOOL, out.vt);
  EXPECT_EQ(VARIANT_TRUE, out.boolVal) << "the scripts go on";

  const GUID otherGroup = IID_IUnknown;
  struct Case {
    const char* name;
    const GUID* group;
    DWORD id;
    HRESULT expected;
  };
  const Case cases[] = {
      {"another question of the document", &kDocHostCommandHandler, OLECMDID_PRINT,
       OLECMDERR_E_NOTSUPPORTED},
      {"the same id in another group", &otherGroup, OLECMDID_SHOWSCRIPTERROR,
       OLECMDERR_E_UNKNOWNGROUP},
      {"the standard group", nullptr, OLECMDID_SHOWSCRIPTERROR, OLECMDERR_E_UNKNOWNGROUP},
  };
  for (const Case& c : cases) {
    VariantInit(&out);
    EXPECT_EQ(c.expected, host->Exec(c.group, c.id, 0, nullptr, &out)) << c.name;
    EXPECT_EQ(VT_EMPTY, out.vt) << c.name;
  }
}

// A stand-in for the document's command target: it says whether something is selected and
// records the commands run on it.
class TDocumentCommands final : public IOleCommandTarget {
 public:
  explicit TDocumentCommands(bool selection) : FSelection(selection) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
    if (riid != IID_IUnknown && riid != IID_IOleCommandTarget) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<IOleCommandTarget*>(this);
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP QueryStatus(const GUID*, ULONG count, OLECMD* commands, OLECMDTEXT*) override {
    for (ULONG i = 0; i < count; ++i)
      commands[i].cmdf = OLECMDF_SUPPORTED |
                         (commands[i].cmdID != OLECMDID_COPY || FSelection ? OLECMDF_ENABLED : 0);
    return S_OK;
  }
  STDMETHODIMP Exec(const GUID*, DWORD id, DWORD, VARIANT*, VARIANT*) override {
    run.push_back(id);
    return S_OK;
  }
  std::vector<DWORD> run;

 private:
  bool FSelection;
};

struct TMenuItem {
  UINT id;
  std::string text;
  bool operator==(const TMenuItem&) const = default;
};

std::vector<TMenuItem> ItemsOf(HMENU menu) {
  std::vector<TMenuItem> items;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    char text[64] = {};
    GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    items.push_back({GetMenuItemID(menu, i), text});
  }
  return items;
}

TEST(ReaderMenu, OffersCopyOnlyForASelectionThenSelectAllAndPrint) {
  const TMenuItem copy{OLECMDID_COPY, "&Copy"};
  const TMenuItem selectAll{OLECMDID_SELECTALL, "Select &All"};
  const TMenuItem print{OLECMDID_PRINT, "&Print..."};
  struct Case {
    const char* name;
    bool selection;
    std::vector<TMenuItem> expected;
  };
  const Case cases[] = {
      {"something selected", true, {copy, selectAll, print}},
      {"nothing selected", false, {selectAll, print}},
  };
  for (const Case& c : cases) {
    TDocumentCommands document(c.selection);
    const HMENU menu = CreateReaderMenu(&document);
    EXPECT_EQ(c.expected, ItemsOf(menu)) << c.name;
    DestroyMenu(menu);
  }
}

// The site shows the reader's menu in place of the control's, and runs the chosen item on the
// document. The reader is played by a thread that picks the last item with the keyboard.
TEST_F(BrowserEvents, TheContextMenuRunsTheReadersChoiceOnTheDocument) {
  Microsoft::WRL::ComPtr<IOleObject> object;
  ASSERT_EQ(S_OK, FHost->Browser()->QueryInterface(IID_PPV_ARGS(object.GetAddressOf())));
  Microsoft::WRL::ComPtr<IOleClientSite> site;
  ASSERT_EQ(S_OK, object->GetClientSite(site.GetAddressOf()));
  Microsoft::WRL::ComPtr<IDocHostUIHandler> host;
  ASSERT_EQ(S_OK, site.As(&host));

  TDocumentCommands document(true);
  HWND menuSeen = nullptr;
  std::thread reader([&] {
    for (int i = 0; i < 500 && menuSeen == nullptr; ++i) {
      Sleep(10);
      const HWND menu = FindWindowA("#32768", nullptr);
      if (menu != nullptr && IsWindowVisible(menu)) menuSeen = menu;
    }
    if (menuSeen == nullptr) return;
    for (const WPARAM key : {VK_UP, VK_RETURN}) {
      PostMessageA(menuSeen, WM_KEYDOWN, key, 0);
      PostMessageA(menuSeen, WM_KEYUP, key, 0xC0000000);
    }
  });
  POINT point{50, 50};
  EXPECT_EQ(S_OK, host->ShowContextMenu(CONTEXT_MENU_DEFAULT, &point, &document, nullptr));
  reader.join();
  ASSERT_NE(nullptr, menuSeen) << "the menu was shown";
  EXPECT_EQ(std::vector<DWORD>{OLECMDID_PRINT}, document.run);

  // Without the document's commands there is nothing to offer: no menu, and not the control's.
  EXPECT_EQ(S_OK, host->ShowContextMenu(CONTEXT_MENU_DEFAULT, &point, nullptr, nullptr));
}

}  // namespace
