// The browser host in a plain window of its own: creation and in-place activation, sizing,
// navigation, teardown without leaked references, keys, and the error raised for OLE failures.
#include "platform/browser/BrowserHost.h"

#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/base/Exceptions.h"
#include "platform/base/Handles.h"
#include "tests/support/RaisesError.h"

namespace {

// A top-level window whose resizes reach the host placed in its GWLP_USERDATA. It stays
// hidden: under Wine without a window manager, hiding a shown window costs two seconds.
class TContainerWindow {
 public:
  TContainerWindow() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = &WindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "BrowserHostTestContainer";
    RegisterClassA(&windowClass);  // fails harmlessly when a previous test registered it
    FWindow = CreateWindowA(windowClass.lpszClassName, "container", WS_OVERLAPPEDWINDOW, 0, 0, 400,
                            300, nullptr, nullptr, windowClass.hInstance, nullptr);
  }
  ~TContainerWindow() { DestroyWindow(FWindow); }
  TContainerWindow(const TContainerWindow&) = delete;
  TContainerWindow& operator=(const TContainerWindow&) = delete;

  HWND Handle() const { return FWindow; }
  void Attach(TBrowserHost* host) {
    SetWindowLongPtrA(FWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(host));
  }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SIZE) {
      if (auto* host = reinterpret_cast<TBrowserHost*>(GetWindowLongPtrA(window, GWLP_USERDATA))) {
        host->Resize();
      }
    }
    return DefWindowProcA(window, message, wParam, lParam);
  }

  HWND FWindow;
};

struct TComApartment {
  TComApartment() { CoInitialize(nullptr); }
  ~TComApartment() { CoUninitialize(); }
};

// The control's bounds in its container's client coordinates.
RECT BoundsInContainer(HWND control, HWND container) {
  RECT bounds;
  GetWindowRect(control, &bounds);
  MapWindowPoints(HWND_DESKTOP, container, reinterpret_cast<POINT*>(&bounds), 2);
  return bounds;
}

void ExpectFillsClientArea(HWND control, HWND container) {
  RECT client;
  GetClientRect(container, &client);
  const RECT bounds = BoundsInContainer(control, container);
  EXPECT_EQ(client.left, bounds.left);
  EXPECT_EQ(client.top, bounds.top);
  EXPECT_EQ(client.right, bounds.right);
  EXPECT_EQ(client.bottom, bounds.bottom);
}

class BrowserHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FHost = std::make_unique<TBrowserHost>(FContainer.Handle());
    FContainer.Attach(FHost.get());
  }
  void TearDown() override {
    FContainer.Attach(nullptr);
    FHost.reset();
  }

  TComApartment FApartment;
  TContainerWindow FContainer;
  std::unique_ptr<TBrowserHost> FHost;
};

TEST_F(BrowserHostTest, ActivatesInPlaceFillingTheContainer) {
  const HWND control = FHost->ControlWindow();
  ASSERT_NE(nullptr, control);
  EXPECT_TRUE(IsChild(FContainer.Handle(), control));
  EXPECT_TRUE(GetWindowLongPtrA(control, GWL_STYLE) & WS_VISIBLE);
  EXPECT_NE(nullptr, FHost->Browser());
  EXPECT_GT(FHost->SiteReferences(), 0u);
  ExpectFillsClientArea(control, FContainer.Handle());
}

// The page zooms with the display only when the control learns that its host is DPI-aware.
// Wine here has no HTML engine to ask, so the question is put as the control's document puts
// it: to the client site the control was given.
TEST_F(BrowserHostTest, TellsTheControlsDocumentThatTheHostIsDpiAware) {
  Microsoft::WRL::ComPtr<IOleObject> object;
  ASSERT_EQ(S_OK, FHost->Browser()->QueryInterface(IID_PPV_ARGS(object.GetAddressOf())));
  Microsoft::WRL::ComPtr<IOleClientSite> site;
  ASSERT_EQ(S_OK, object->GetClientSite(site.GetAddressOf()));
  ASSERT_NE(nullptr, site.Get());
  Microsoft::WRL::ComPtr<IDocHostUIHandler> host;
  ASSERT_EQ(S_OK, site.As(&host));

  DOCHOSTUIINFO info{};
  info.cbSize = sizeof info;
  info.dwFlags = 0xFFFFFFFF;
  ASSERT_EQ(S_OK, host->GetHostInfo(&info));
  EXPECT_EQ(static_cast<DWORD>(DOCHOSTUIFLAG_DPI_AWARE), info.dwFlags)
      << "DPI-aware, every other default kept";
  EXPECT_EQ(static_cast<DWORD>(DOCHOSTUIDBLCLK_DEFAULT), info.dwDoubleClick);
  EXPECT_EQ(nullptr, info.pchHostCss);

  DOCHOSTUIINFO older{};
  older.cbSize = sizeof older - 1;
  EXPECT_EQ(E_INVALIDARG, host->GetHostInfo(&older))
      << "a smaller record is not written past its end";
  EXPECT_EQ(E_POINTER, host->GetHostInfo(nullptr));
  // The control keeps its own user interface, its menu is never shown (the host answers every
  // menu; BrowserEventsTest shows which), and pages get no object of ours.
  POINT point{0, 0};
  EXPECT_EQ(S_OK, host->ShowContextMenu(0, &point, nullptr, nullptr));
  EXPECT_EQ(S_FALSE, host->ShowUI(0, nullptr, nullptr, nullptr, nullptr));
  IDispatch* external = reinterpret_cast<IDispatch*>(&info);
  host->GetExternal(&external);
  EXPECT_EQ(nullptr, external);
}

TEST_F(BrowserHostTest, FollowsEveryResize) {
  const SIZE sizes[] = {{640, 480}, {200, 150}, {1000, 700}, {120, 90}};
  for (const SIZE& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.cx << "x" << size.cy);
    SetWindowPos(FContainer.Handle(), nullptr, 0, 0, size.cx, size.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ExpectFillsClientArea(FHost->ControlWindow(), FContainer.Handle());
  }
}

// Wine's control reports the location of its first navigation at once, as the path behind the
// file scheme, unchanged; without an HTML engine there is no document to inspect beyond that.
// The launcher navigates once per control, so each path gets a control of its own. Pages are
// shown from the folder the host is given, and from nowhere without one.
TEST(BrowserHostNavigate, HandsThePlainPathToTheControl) {
  struct Case {
    std::wstring path;
    const wchar_t* folder;
    bool shown;
  };
  const Case cases[] = {
      {L"C:\\users\\Public\\book.html", L"C:\\users\\Public", true},
      {L"C:\\users\\Public\\a folder\\my book.html", L"C:\\users\\Public", true},
      {L"C:\\users\\Public\\no-extension", L"C:\\users\\Public", true},
      {L"C:\\users\\Public\\book.html", L"C:\\users\\Public\\a folder", false},
      {L"C:\\users\\Public\\book.html", nullptr, false},
  };
  TComApartment apartment;
  for (const Case& c : cases) {
    TContainerWindow container;
    TBrowserHost host(container.Handle());
    if (c.folder) host.SetPageFolder(c.folder);
    host.Navigate(c.path);
    // A control that shows nothing has no location to report (S_FALSE).
    TComString url;
    EXPECT_EQ(c.shown ? S_OK : S_FALSE, host.Browser()->get_LocationURL(url.Receive()));
    EXPECT_EQ(c.shown ? L"file://" + c.path : L"", std::wstring(url ? url.Get() : L""));
  }
}

TEST_F(BrowserHostTest, CloseReleasesTheControlAndEverySiteReference) {
  const HWND control = FHost->ControlWindow();
  FHost->Navigate(L"C:\\users\\Public\\book.html");
  FHost->Close();
  EXPECT_EQ(0u, FHost->SiteReferences());
  EXPECT_EQ(nullptr, FHost->ControlWindow());
  EXPECT_EQ(nullptr, FHost->Browser());
  EXPECT_FALSE(IsWindow(control));
  EXPECT_EQ(nullptr, GetWindow(FContainer.Handle(), GW_CHILD));
  FHost->Close();
  EXPECT_EQ(0u, FHost->SiteReferences());
  EXPECT_THROW(FHost->Navigate(L"C:\\users\\Public\\book.html"), EInvalidOperation);
}

// Only key messages meant for the control's own windows are offered to it; the rest go on to
// the ordinary dispatch untouched. (Wine's control, having no document, takes no key itself.)
TEST_F(BrowserHostTest, PreTranslateOffersOnlyTheControlsKeys) {
  const HWND control = FHost->ControlWindow();
  struct Case {
    const char* name;
    HWND window;
    UINT message;
  };
  const Case cases[] = {
      {"mouse message on the control", control, WM_LBUTTONDOWN},
      {"paint message on the control", control, WM_PAINT},
      {"key for the container", FContainer.Handle(), WM_KEYDOWN},
      {"key for no window", nullptr, WM_CHAR},
  };
  for (const Case& c : cases) {
    MSG message{};
    message.hwnd = c.window;
    message.message = c.message;
    message.wParam = VK_TAB;
    EXPECT_FALSE(FHost->PreTranslateMessage(message)) << c.name;
  }
  FHost->Close();
  MSG key{};
  key.hwnd = control;
  key.message = WM_KEYDOWN;
  key.wParam = VK_TAB;
  EXPECT_FALSE(FHost->PreTranslateMessage(key));
}

// OLE must be given back on destruction: afterwards the thread can join the multithreaded
// apartment, which a leftover OLE initialisation (single-threaded) would refuse.
TEST(BrowserHostLifetime, BalancesItsOleInitialisation) {
  HRESULT joined = E_FAIL;
  std::thread worker([&] {
    CoInitialize(nullptr);
    {
      TContainerWindow container;
      TBrowserHost host(container.Handle());
    }
    CoUninitialize();
    joined = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (SUCCEEDED(joined)) CoUninitialize();
  });
  worker.join();
  EXPECT_EQ(S_OK, joined);
}

TEST(BrowserHostLifetime, CreationInAMultithreadedApartmentRaises) {
  // The worker only records: the checks run on the test's own thread.
  HRESULT raised = S_OK;
  std::string message;
  ::testing::AssertionResult result = ::testing::AssertionFailure() << "the worker did not run";
  std::thread worker([&] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
      TContainerWindow container;
      result = testsupport::RaisesError<EOleSysError>(
          [&] { TBrowserHost host(container.Handle()); },
          [&](const EOleSysError& error) {
            raised = error.ErrorCode();
            message = error.Message();
            return message;  // whatever text the system has for the code; present, see below
          });
    }
    CoUninitialize();
  });
  worker.join();
  EXPECT_TRUE(result);
  EXPECT_EQ(RPC_E_CHANGED_MODE, raised);
  EXPECT_FALSE(message.empty());
}

TEST(OleCheck, PassesSuccessAndRaisesFailureWithItsCodeAndText) {
  EXPECT_NO_THROW(OleCheck(S_OK));
  EXPECT_NO_THROW(OleCheck(S_FALSE));
  struct Case {
    HRESULT code;
    const char* expected;  // null: any system text will do
  };
  const Case cases[] = {
      {E_NOINTERFACE, nullptr},
      {E_FAIL, nullptr},
      {static_cast<HRESULT>(0xA0041234), "OLE error A0041234"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.code);
    EXPECT_TRUE(testsupport::RaisesError<EOleSysError>([&] { OleCheck(c.code); },
                                                       [&](const EOleSysError& error) {
                                                         EXPECT_EQ(c.code, error.ErrorCode());
                                                         const std::string& text = error.Message();
                                                         EXPECT_FALSE(text.empty());
                                                         if (!text.empty()) {
                                                           EXPECT_NE('\n', text.back());
                                                           EXPECT_NE('.', text.back());
                                                         }
                                                         return c.expected != nullptr
                                                                    ? std::string(c.expected)
                                                                    : text;
                                                       }));
  }
}

}  // namespace
