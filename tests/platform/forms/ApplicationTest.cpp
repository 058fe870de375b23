// The application object: form creation, modal showing, the timer and the error report.
#include <stdexcept>

#include "ProgressDlg/ProgressDlg.h"
#include "platform/base/Exceptions.h"
#include "platform/controls/Timer.h"
#include "tests/support/RaisesError.h"
#include "tests/support/win/FormsTestSupport.h"

namespace {

// A form whose layout resource does not exist.
class TXyz : public TForm {
 public:
  // The layout is loaded inside the constructor, so the missing resource raises out of it and no
  // form object ever comes to exist.
  explicit TXyz(TComponent* owner) : TForm(owner, "TXyz") { LoadLayout(); }
};

// Only the last character decides, by its code. '/' (0x2F) and '0' (0x30) lie above '.' (0x2E) and
// get a period; '!' (0x21) and the space (0x20) lie below it and do not, nor does a period itself.
// An empty message has no last character and stays empty.
TEST(ErrorBoxText, AddsAPeriodOnlyAfterCharactersAboveIt) {
  struct Case {
    const char* message;
    const char* shown;
  };
  for (const Case& c :
       {Case{"abc", "abc."}, Case{"abc.", "abc."}, Case{"abc!", "abc!"}, Case{"", ""},
        Case{"ends in space ", "ends in space "}, Case{"path/", "path/."}, Case{"100", "100."}})
    EXPECT_EQ(ErrorBoxText(c.message), c.shown) << '"' << c.message << '"';
}

using ApplicationObject = ApplicationTest;

TEST_F(ApplicationObject, IsOneWithATitledHiddenWindow) {
  // The fixture already holds an application object, so a second one is refused with an exception.
  EXPECT_THROW(TApplication::Create(), EInvalidOperation);
  char text[64] = {};
  GetWindowTextA(Application().Handle(), text, sizeof text);
  EXPECT_STREQ(text, kTestTitle);
  EXPECT_FALSE(IsWindowVisible(Application().Handle()));
}

TEST_F(ApplicationObject, CreateFormMakesTheMainFormWithItsWindowHidden) {
  std::unique_ptr<TProgress> first;
  std::unique_ptr<TProgress> second;
  Application().CreateForm(first);
  Application().CreateForm(second);
  ASSERT_TRUE(first && second);
  // The first form created becomes the main form, and creating the second does not displace it.
  EXPECT_EQ(Application().MainForm(), first.get());
  EXPECT_TRUE(first->HandleAllocated());
  EXPECT_FALSE(IsWindowVisible(first->Handle()));
  EXPECT_EQ(GetWindow(first->Handle(), GW_OWNER), Application().Handle());
  // Destroying the main form clears the application's pointer to it. The second form, though still
  // alive, is not promoted in its place.
  first.reset();
  EXPECT_EQ(Application().MainForm(), nullptr);
}

// Released after the application object, a form is destroyed quietly: its destructor has no
// application to tell, and a destructor that raised would end the process.
TEST(ApplicationLifetime, AFormOutlivingTheApplicationIsDestroyedWithoutRaising) {
  // This is a plain TEST because the application is made and released by hand here; with the
  // fixture's application present, Create would raise.
  auto application = TApplication::Create();
  application->Initialize();
  std::unique_ptr<TProgress> form;
  application->CreateForm(form);
  ASSERT_TRUE(form);
  // The window handle is kept aside because the form can no longer be asked for it once it is
  // destroyed.
  const HWND window = form->Handle();
  // The order is the point of the test: the application goes first, while the form it created
  // still has its window.
  application.reset();
  EXPECT_EQ(ApplicationIfAny(), nullptr);
  EXPECT_NO_THROW(form.reset());
  EXPECT_FALSE(IsWindow(window));
}

TEST_F(ApplicationObject, CreateFormLeavesTheReferenceEmptyWhenConstructionFails) {
  std::unique_ptr<TXyz> form;
  ASSERT_TRUE(testsupport::RaisesError<EResNotFound>([&] { Application().CreateForm(form); },
                                                     "Resource TXyz not found"));
  EXPECT_EQ(form, nullptr);
  // A form whose constructor failed must not stay behind as the main form, since that pointer
  // would refer to a destroyed object.
  EXPECT_EQ(Application().MainForm(), nullptr);
}

TEST_F(ApplicationObject, HandleExceptionShowsTheMessageInABoxCaptionedWithTheTitle) {
  // The watcher is set up before the first error so that it sees both boxes. The texts come back
  // in the order shown, with the period rule applied: "Disk trouble" gains one, "Already said."
  // keeps its own.
  TErrorBoxWatcher watcher;
  Application().HandleException(std::runtime_error("Disk trouble"));
  Application().HandleException(EInvalidOperation("Already said."));
  EXPECT_EQ(watcher.Texts(), (std::vector<std::string>{"Disk trouble.", "Already said."}));
}

TEST_F(ApplicationObject, TimerTicksOnTheGuiThreadUntilDisabled) {
  TTimer timer(&Application());
  int ticks = 0;
  TObject* sender = nullptr;
  timer.SetInterval(20);
  // The handler changes plain locals without a lock. That holds because ticks are delivered by the
  // message loop on this same thread, only while messages are being run. The timer was never
  // enabled explicitly, so it must start out enabled.
  timer.SetOnTimer([&](TObject* s) {
    ++ticks;
    sender = s;
  });
  EXPECT_TRUE(RunMessagesUntil([&] { return ticks >= 3; }));
  EXPECT_EQ(sender, &timer);
  timer.SetEnabled(false);
  // The count is taken after disabling, so a tick delivered from here on makes the comparison
  // below fail.
  const int stoppedAt = ticks;
  // The condition never holds, so messages run until the limit of 150, long enough for several
  // ticks at an interval of 20 if the timer were still running.
  RunMessagesUntil([] { return false; }, 150);
  EXPECT_EQ(ticks, stoppedAt);
}

// An error raised while a message is handled is reported, and the loop goes on.
TEST_F(ApplicationObject, ErrorInAnEventHandlerIsReportedAndTheLoopContinues) {
  TErrorBoxWatcher watcher;
  TTimer timer(&Application());
  int ticks = 0;
  timer.SetInterval(20);
  timer.SetOnTimer([&](TObject*) {
    // The count rises before the throw, so only the first tick raises. Reaching three ticks
    // therefore proves that both the loop and the timer outlived the error.
    if (++ticks == 1) throw EReadError("Stream read error");
  });
  EXPECT_TRUE(RunMessagesUntil([&] { return ticks >= 3; }, 8000));
  timer.SetEnabled(false);
  ASSERT_FALSE(watcher.Texts().empty());
  EXPECT_EQ(watcher.Texts().front(), "Stream read error.");
}

// ShowModal does not return until the form is closed, so whatever a test wants to do meanwhile
// must be arranged beforehand. OnceInLoop does this with a timer whose tick the modal loop itself
// delivers.
class ModalShowing : public ApplicationTest {
 protected:
  // Runs code from the modal loop, once, shortly after it started.
  void OnceInLoop(std::function<void()> action) {
    FTimer = std::make_unique<TTimer>(&Application());
    FTimer->SetInterval(30);
    // The action is captured by value because OnceInLoop has returned by the time it runs. The
    // locals that the action refers to are still alive then, since the test is waiting in
    // ShowModal.
    FTimer->SetOnTimer([this, action](TObject*) {
      // Disabled before the action runs, so that no further tick repeats it, even if the action
      // handles messages itself.
      FTimer->SetEnabled(false);
      action();
    });
  }
  // Held by the fixture because the timer must outlive the OnceInLoop call that sets it up.
  std::unique_ptr<TTimer> FTimer;
};

TEST_F(ModalShowing, ClosingTheWindowGivesCancelAndReenablesTheOthers) {
  std::unique_ptr<TProgress> modal;
  Application().CreateForm(modal);
  auto other = std::make_unique<TProgress>(&Application());
  other->Show();
  // Both flags start at the opposite of what is expected, so the test also fails if the action
  // never ran.
  bool otherEnabledDuringModal = true;
  bool modalVisibleDuringModal = false;
  OnceInLoop([&] {
    otherEnabledDuringModal = IsWindowEnabled(other->Handle());
    modalVisibleDuringModal = IsWindowVisible(modal->Handle());
    // Posted, not sent: the close is handled by the modal loop after this handler has returned.
    PostMessageA(modal->Handle(), WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(modal->ShowModal(), mrCancel);
  EXPECT_FALSE(otherEnabledDuringModal);
  EXPECT_TRUE(modalVisibleDuringModal);
  EXPECT_TRUE(IsWindowEnabled(other->Handle()));
  EXPECT_FALSE(IsWindowVisible(modal->Handle()));
  // The modal form is also the main form, being the first one created, yet closing it from a modal
  // showing must not end the program.
  EXPECT_FALSE(Application().Terminated());
}

TEST_F(ModalShowing, TerminatingTheApplicationGivesCancel) {
  std::unique_ptr<TProgress> modal;
  Application().CreateForm(modal);
  // No close message is sent here; the terminate flag alone has to end the modal loop, which then
  // gives the same result as a close and hides the form.
  OnceInLoop([] { Application().Terminate(); });
  EXPECT_EQ(modal->ShowModal(), mrCancel);
  EXPECT_FALSE(IsWindowVisible(modal->Handle()));
}

// The application window carries the program's taskbar button: it is visible exactly while one
// of the forms it owns is, however the form came and went.
TEST_F(ModalShowing, TheTaskbarButtonIsThereExactlyWhileAFormIsVisible) {
  const HWND application = Application().Handle();
  auto first = std::make_unique<TProgress>(&Application());
  auto second = std::make_unique<TProgress>(&Application());
  struct Step {
    const char* what;
    std::function<void()> act;
    bool visible;
  };
  // The steps build on one another, each starting from the state the previous one left. Hiding the
  // first form changes nothing while the second is shown; hiding the second then takes the button
  // away. The last step destroys a visible form without hiding it first.
  const Step steps[] = {
      {"forms made, none shown", [] {}, false},
      {"first shown", [&] { first->Show(); }, true},
      {"second shown", [&] { second->Show(); }, true},
      {"first hidden, second still shown", [&] { first->Hide(); }, true},
      {"second hidden through Visible", [&] { second->SetVisible(false); }, false},
      {"second shown through Visible", [&] { second->SetVisible(true); }, true},
      {"second destroyed while shown", [&] { second.reset(); }, false},
  };
  for (const Step& step : steps) {
    step.act();
    // A BOOL may be any non-zero value for true, so it is turned into a bool before the
    // comparison.
    EXPECT_EQ(IsWindowVisible(application) != FALSE, step.visible) << step.what;
  }

  bool visibleWhileModal = false;
  // Both forms are out of sight by now, the first hidden and the second destroyed, so a visible
  // button can only come from the modal showing.
  OnceInLoop([&] {
    visibleWhileModal = IsWindowVisible(application);
    PostMessageA(first->Handle(), WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(first->ShowModal(), mrCancel);
  EXPECT_TRUE(visibleWhileModal);
  EXPECT_FALSE(IsWindowVisible(application)) << "after the modal showing";
}

TEST_F(ModalShowing, WindowsMessageQuitSetsTheTerminateFlag) {
  // This queues no ordinary message: the system hands out WM_QUIT once the thread's queue is
  // otherwise empty. ProcessMessages has to recognise it and set the flag, not dispatch it.
  PostQuitMessage(0);
  Application().ProcessMessages();
  EXPECT_TRUE(Application().Terminated());
}

}  // namespace
