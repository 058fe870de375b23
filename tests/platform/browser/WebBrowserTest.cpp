// TWebBrowser as a control: the browser fills it and follows its alignment, it takes its stored
// properties, hands focus and URLs to the control, and lets the control go with its window.
#include "platform/browser/WebBrowser.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/base/Exceptions.h"
#include "platform/base/Handles.h"

namespace {

// A plain top-level window of the windowing layer to put the browser on.
class TTopLevel : public TWinControl {
 public:
  TTopLevel() : TWinControl(nullptr) { SetBounds(0, 0, 500, 400); }

 protected:
  void CreateParams(TCreateParams& params) override {
    // The base fills the record first so that the assignments below win. Style is assigned, not
    // combined, so it replaces the base's style bits. WS_CLIPCHILDREN keeps the parent's drawing
    // out of the area its child windows cover.
    TWinControl::CreateParams(params);
    params.ClassName = "WebBrowserTestTopLevel";
    params.Style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  }
};

struct TComApartment {
  TComApartment() { CoInitialize(nullptr); }
  ~TComApartment() { CoUninitialize(); }
};

RECT ClientOnScreen(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  // A RECT is laid out as two POINTs, hence the count of 2: both corners move from client to
  // screen coordinates.
  MapWindowPoints(window, HWND_DESKTOP, reinterpret_cast<POINT*>(&client), 2);
  return client;
}

void ExpectSameRect(const RECT& expected, const RECT& actual) {
  EXPECT_EQ(expected.left, actual.left);
  EXPECT_EQ(expected.top, actual.top);
  EXPECT_EQ(expected.right, actual.right);
  EXPECT_EQ(expected.bottom, actual.bottom);
}

void ExpectControlFills(TWebBrowser& browser) {
  // ASSERT_NE leaves only this helper, not the calling test. GetWindowRect answers in screen
  // coordinates, so the browser's client area is converted to the screen before the two are
  // compared.
  ASSERT_NE(nullptr, browser.ControlWindow());
  RECT control{};
  GetWindowRect(browser.ControlWindow(), &control);
  ExpectSameRect(ClientOnScreen(browser.Handle()), control);
}

class WebBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FBrowser = std::make_unique<TWebBrowser>(nullptr);
    // The parent is set before its window is created. The tests read ControlWindow straight after
    // SetUp, so creating the parent's window has to bring the browser's window and the control
    // with it.
    FBrowser->SetParent(FParent.get());
    FParent->HandleNeeded();
  }
  void TearDown() override { FBrowser.reset(); }

  // Members are destroyed in reverse order, so COM stays initialised until the browser and the
  // parent are gone.
  TComApartment FApartment;
  std::unique_ptr<TTopLevel> FParent = std::make_unique<TTopLevel>();
  std::unique_ptr<TWebBrowser> FBrowser;
};

TEST_F(WebBrowserTest, FillsItsWindowAndFollowsItsAlignment) {
  ExpectControlFills(*FBrowser);
  EXPECT_NE(nullptr, FBrowser->DefaultInterface());

  FBrowser->SetAlign(alClient);
  const SIZE sizes[] = {{640, 480}, {300, 200}};
  for (const SIZE& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.cx << "x" << size.cy);
    // These sizes include the window's frame, so the browser is measured against the parent's
    // client size, not against 640 x 480 itself.
    FParent->SetBounds(0, 0, size.cx, size.cy);
    EXPECT_EQ(FParent->ClientWidth(), FBrowser->Width());
    EXPECT_EQ(FParent->ClientHeight(), FBrowser->Height());
    ExpectSameRect(ClientOnScreen(FParent->Handle()), ClientOnScreen(FBrowser->Handle()));
    ExpectControlFills(*FBrowser);
  }
}

TEST_F(WebBrowserTest, TakesItsStoredProperties) {
  // None of the properties below is an event, so the lookup can answer any method name with an
  // empty handler.
  const TMethodLookup noMethods = [](const std::string&) { return TNotifyEvent(); };
  const auto integer = [](const char* name, int64_t value) {
    TFormProperty property{name, {}};
    property.Value.Type = TValueType::vaInt16;
    property.Value.Integer = value;
    return property;
  };
  TFormProperty controlData{"ControlData", {}};
  controlData.Value.Type = TValueType::vaBinary;
  // The bytes only have to come back unchanged from ControlData().
  controlData.Value.Bytes = {76, 0, 0, 0, 0xD0, 0x0F, 0, 0};

  for (const TFormProperty& property :
       {integer("Left", 16), integer("Top", 24), integer("Width", 153), integer("Height", 121),
        integer("TabOrder", 0), controlData}) {
    EXPECT_TRUE(FBrowser->ReadProperty(TStoredProperty(property, noMethods))) << property.Name;
  }
  EXPECT_EQ(16, FBrowser->Left());
  EXPECT_EQ(24, FBrowser->Top());
  EXPECT_EQ(153, FBrowser->Width());
  EXPECT_EQ(121, FBrowser->Height());
  EXPECT_EQ(0, FBrowser->TabOrder());
  EXPECT_EQ(controlData.Value.Bytes, FBrowser->ControlData());
  ExpectControlFills(*FBrowser);

  // The two refusals differ: an unknown name returns false, while a known name with a value of the
  // wrong type raises. The helper makes an integer, but ControlData is taken as binary.
  EXPECT_FALSE(FBrowser->ReadProperty(TStoredProperty(integer("Zoom", 2), noMethods)));
  EXPECT_THROW(FBrowser->ReadProperty(TStoredProperty(integer("ControlData", 2), noMethods)),
               EReadFormError);
}

TEST_F(WebBrowserTest, NavigateAndFocusReachTheControl) {
  const std::wstring path = L"C:\\users\\Public\\a book\\index.html";
  FBrowser->SetPageFolder(L"C:\\users\\Public\\a book");
  FBrowser->Navigate(path);
  TComString url;
  ASSERT_EQ(S_OK, FBrowser->DefaultInterface()->get_LocationURL(url.Receive()));
  EXPECT_EQ(L"file://" + path, std::wstring(url ? url.Get() : L""));

  SetFocus(FBrowser->Handle());
  const HWND focus = GetFocus();
  const HWND control = FBrowser->ControlWindow();
  // The control may hand the focus to a window inside itself, so a descendant counts as well.
  EXPECT_TRUE(focus == control || IsChild(control, focus));
}

TEST_F(WebBrowserTest, TheControlGoesWithTheBrowser) {
  const HWND control = FBrowser->ControlWindow();
  FBrowser.reset();
  EXPECT_FALSE(IsWindow(control));
  EXPECT_EQ(nullptr, GetWindow(FParent->Handle(), GW_CHILD));
}

TEST_F(WebBrowserTest, TheControlGoesWithTheParentsWindow) {
  const HWND control = FBrowser->ControlWindow();
  // The browser object outlives its window here. It must drop its control and interface when the
  // parent's window goes, and TearDown then destroys a browser that has no parent left.
  FParent.reset();
  EXPECT_FALSE(IsWindow(control));
  EXPECT_EQ(nullptr, FBrowser->ControlWindow());
  EXPECT_EQ(nullptr, FBrowser->DefaultInterface());
}

}  // namespace
