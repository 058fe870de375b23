// The layout loader: binding of controls and handlers by name, unknown properties skipped,
// unknown classes refused, creation handler errors reported, alignment, and the launcher's
// layout with a browser control of a test's own.
#include "platform/base/Exceptions.h"
#include "platform/controls/Button.h"
#include "platform/controls/Label.h"
#include "platform/controls/Timer.h"
#include "tests/support/RaisesError.h"
#include "tests/support/win/FormsTestSupport.h"

namespace {

class TProbe : public TForm {
 public:
  explicit TProbe(TComponent* owner, bool failInCreate = false)
      : TForm(owner, "TProbe"), FFailInCreate(failInCreate) {
    PublishField("lbInfo", lbInfo);
    PublishField("btnOk", btnOk);
    PublishField("btnOther", btnOther);
    PublishMethod("FormCreate", [this](TObject* sender) { FormCreate(sender); });
    PublishMethod("btnOkClick", [this](TObject* sender) { btnOkClick(sender); });
    LoadLayout();
  }
  TLabel* lbInfo = nullptr;
  TButton* btnOk = nullptr;
  TButton* btnOther = nullptr;
  bool createRan = false;
  bool controlsExistedInCreate = false;
  TModalResult resultSeenByClick = -1;

 private:
  void FormCreate(TObject*) {
    createRan = true;
    controlsExistedInCreate = btnOk && btnOk->HandleAllocated();
    if (FFailInCreate) throw EInvalidOperation("Creation went wrong");
  }
  void btnOkClick(TObject*) { resultSeenByClick = ModalResult(); }
  bool FFailInCreate;
};

class TBadClass : public TForm {
 public:
  // Nothing is published, as loading is expected to stop at the layout's unknown control class and
  // raise out of this constructor.
  explicit TBadClass(TComponent* owner) : TForm(owner, "TBadClass") { LoadLayout(); }
};

// Stands in for the browser control: a plain windowed control that takes its stored bounds.
class TStubBrowser : public TWinControl {
 public:
  using TWinControl::TWinControl;
};

// Loads the launcher's own layout resource under a different C++ class. The resource name passed
// to TForm selects the layout, and the published names stand for the fields and handlers it refers
// to.
class TLauncherStandIn : public TForm {
 public:
  explicit TLauncherStandIn(TComponent* owner) : TForm(owner, "TfmLauncher") {
    PublishField("Label1", Label1);
    PublishField("WebBrowser", WebBrowser);
    PublishField("tmProcessChecking", tmProcessChecking);
    // The handler uses WebBrowser without a null check, which works because controls are bound
    // before the creation handler runs.
    PublishMethod("FormCreate", [this](TObject*) { WebBrowser->SetAlign(alClient); });
    // Does nothing, but gives the handler name stored in the layout something to bind to; the test
    // checks that the timer's event is set.
    PublishMethod("tmProcessCheckingTimer", [](TObject*) {});
    LoadLayout();
  }
  TLabel* Label1 = nullptr;
  TStubBrowser* WebBrowser = nullptr;
  TTimer* tmProcessChecking = nullptr;

 protected:
  // Called during loading with each stored class name. The browser's name gives the stub, and the
  // rest go to the base class. The override takes effect because LoadLayout runs in this class's
  // constructor; called from TForm's constructor, the virtual call would reach the base version.
  std::unique_ptr<TComponent> CreateStoredComponent(const std::string& className) override {
    if (className == "TWebBrowser") return std::make_unique<TStubBrowser>(this);
    return TForm::CreateStoredComponent(className);
  }
};

// Takes the keys it is offered before they are dispatched, as an embedded object does.
class TKeyGrabber : public TWinControl {
 public:
  explicit TKeyGrabber(TComponent* owner) : TWinControl(owner) { SetTabStop(true); }
  bool PreTranslateMessage(MSG& msg) override {
    if (msg.message != WM_KEYDOWN) return false;
    keys.push_back(static_cast<int>(msg.wParam));
    return true;
  }
  std::vector<int> keys;
};

using FormLoading = ApplicationTest;

TEST_F(FormLoading, BindsControlsAndHandlersAndSkipsUnknownProperties) {
  TProbe probe(&Application());
  ASSERT_TRUE(probe.lbInfo && probe.btnOk && probe.btnOther);
  EXPECT_TRUE(probe.createRan);
  EXPECT_TRUE(probe.controlsExistedInCreate);
  EXPECT_EQ(probe.Name(), "Probe");
  EXPECT_EQ(probe.btnOk->Name(), "btnOk");
  EXPECT_EQ(probe.FindComponent("btnOk"), probe.btnOk);
  EXPECT_EQ(probe.btnOk->Owner(), &probe);
  EXPECT_EQ(probe.Caption(), "Probe");
  EXPECT_EQ(probe.Left(), 10);
  EXPECT_EQ(probe.Width(), 300);
  // A sizeable frame with all title-bar buttons is the default.
  const LONG_PTR style = GetWindowLongPtrA(probe.Handle(), GWL_STYLE);
  EXPECT_EQ(style & (WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX),
            WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
}

TEST_F(FormLoading, TabOrderStacksTheControls) {
  TProbe probe(&Application());
  EXPECT_EQ(probe.btnOther->TabOrder(), 0);
  EXPECT_EQ(probe.btnOk->TabOrder(), 1);
  // The system's dialog navigation walks child windows in z-order and knows nothing of the
  // TabOrder property. This checks that the numbers were carried over into the stacking of the
  // windows.
  EXPECT_EQ(GetNextDlgTabItem(probe.Handle(), probe.btnOther->Handle(), FALSE),
            probe.btnOk->Handle());
}

TEST_F(FormLoading, KeysGoToTheFocusedControlFirstThenMoveFocusByTab) {
  TProbe probe(&Application());
  auto* grabber = probe.InsertOwned(std::make_unique<TKeyGrabber>(&probe));
  grabber->SetParent(&probe);
  grabber->SetBounds(8, 80, 50, 50);
  probe.Show();
  Application().ProcessMessages();

  SetFocus(grabber->Handle());
  ASSERT_EQ(GetFocus(), grabber->Handle());
  PostMessageA(grabber->Handle(), WM_KEYDOWN, VK_TAB, 0);
  Application().ProcessMessages();
  EXPECT_EQ(grabber->keys, std::vector<int>{VK_TAB});
  EXPECT_EQ(GetFocus(), grabber->Handle());

  // A key nobody takes is dialog navigation: Tab moves on in the tab order.
  SetFocus(probe.btnOther->Handle());
  PostMessageA(probe.btnOther->Handle(), WM_KEYDOWN, VK_TAB, 0);
  Application().ProcessMessages();
  EXPECT_EQ(GetFocus(), probe.btnOk->Handle());
}

TEST_F(FormLoading, ButtonHandsItsModalResultToTheFormBeforeOnClick) {
  TProbe probe(&Application());
  PostMessageA(probe.btnOk->Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(probe.ShowModal(), mrOk);
  EXPECT_EQ(probe.resultSeenByClick, mrOk);
}

TEST_F(FormLoading, ErrorInTheCreationHandlerIsReportedAndConstructionGoesOn) {
  TErrorBoxWatcher watcher;
  TProbe probe(&Application(), /*failInCreate=*/true);
  EXPECT_TRUE(probe.createRan);
  EXPECT_TRUE(probe.HandleAllocated());
  EXPECT_EQ(watcher.Texts(), std::vector<std::string>{"Creation went wrong."});
}

TEST_F(FormLoading, UnknownClassIsRefused) {
  // The form is constructed inside the lambda so that the error its constructor raises can be
  // caught and its text compared.
  EXPECT_TRUE(testsupport::RaisesError<EReadFormError>([] { TBadClass form(&Application()); },
                                                       "Class TNoSuchControl not found"));
}

TEST_F(FormLoading, LauncherLayoutLoadsAndTheBrowserFillsTheWindow) {
  std::unique_ptr<TLauncherStandIn> launcher;
  Application().CreateForm(launcher);
  ASSERT_TRUE(launcher->Label1 && launcher->WebBrowser && launcher->tmProcessChecking);
  EXPECT_EQ(launcher->Caption(), "Pagorin Quivo");
  EXPECT_EQ(launcher->Label1->Caption(), "Launcher");
  // The timer is loaded switched off, but with its interval and handler already in place, so
  // enabling it is all that is left to do.
  EXPECT_FALSE(launcher->tmProcessChecking->Enabled());
  EXPECT_EQ(launcher->tmProcessChecking->Interval(), 500u);
  EXPECT_TRUE(static_cast<bool>(launcher->tmProcessChecking->OnTimer()));
  EXPECT_FALSE(IsWindowVisible(launcher->Handle()));

  // The browser follows the client area now and after every resize.
  for (const SIZE size : {SIZE{575, 470}, SIZE{800, 600}, SIZE{300, 250}}) {
    // SetBounds gives the outer size, frame and title bar included. The browser is therefore
    // compared with the client area that remains, not with the numbers set here.
    launcher->SetBounds(0, 0, size.cx, size.cy);
    RECT client{};
    GetClientRect(launcher->Handle(), &client);
    RECT browser{};
    GetClientRect(launcher->WebBrowser->Handle(), &browser);
    EXPECT_EQ(browser.right, client.right) << size.cx;
    EXPECT_EQ(browser.bottom, client.bottom) << size.cy;
  }
  // Also when the window system resizes the window, not our own code.
  MoveWindow(launcher->Handle(), 0, 0, 640, 480, TRUE);
  RECT client{};
  GetClientRect(launcher->Handle(), &client);
  // MoveWindow bypasses SetBounds, so the form learns its new size only from the window messages.
  // Its Width must become the outer 640, while the browser's must follow the narrower client area.
  EXPECT_EQ(launcher->WebBrowser->Width(), client.right);
  EXPECT_EQ(launcher->Width(), 640);
}

}  // namespace
