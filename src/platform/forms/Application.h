// The one application object: the hidden application window that owns every form, COM
// start-up, the message loop primitives and the report of errors raised in event handlers.
#pragma once

#include <windows.h>

#include <exception>
#include <memory>
#include <string>

#include "platform/forms/Form.h"

class TApplication : public TComponent {
 public:
  // Makes the application object; the program's WinMain (or a test) calls this before
  // anything else and keeps the result until the end. A second one is refused.
  static std::unique_ptr<TApplication> Create();
  ~TApplication() override;

 private:
  struct TCreateKey {
    explicit TCreateKey() = default;
  };

 public:
  // Only Create can make the key, and so the object.
  explicit TApplication(TCreateKey);

  // Initialises COM for this thread (single-threaded apartment); a failure is not reported.
  void Initialize();

  // The title in UTF-8: the taskbar button's label and the caption of the program's boxes.
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& value);
  HWND Handle() const { return FHandle; }
  TForm* MainForm() const { return FMainForm; }

  // Constructs a form owned by the application; the first form so made becomes MainForm.
  // Its window exists on return. When construction throws, ref is left empty.
  template <class T>
  void CreateForm(std::unique_ptr<T>& ref) {
    ref.reset();
    auto form = std::make_unique<T>(this);
    if (FMainForm == nullptr) FMainForm = form.get();
    form->HandleNeeded();
    ref = std::move(form);
  }

  // Handles every pending message, then returns.
  void ProcessMessages();
  // Handles one message; sleeps in WaitMessage when none is pending.
  void HandleMessage();
  void Terminate() { FTerminated = true; }
  // What must be done before the session ends under the program (log-off, shut-down): run while
  // the system waits in WM_ENDSESSION, to any of the program's windows, after which it may end
  // the process at any moment; so the process ends with 0 right after it. Without one, the
  // session's end only terminates the message loops. The action raises nothing; a plain
  // function with its context, since a function object would cost the stub a kilobyte.
  using TSessionEnd = void (*)(void* context);
  void SetSessionEnd(TSessionEnd action, void* context) {
    FSessionEnd = action;
    FSessionEndContext = context;
  }
  void EndSession();
  bool Terminated() const { return FTerminated; }

  // Reports an error raised in an event handler in a box owned by the application window.
  void HandleException(const std::exception& error);

  // Bookkeeping of the forms, kept by TForm itself. The application window carries the
  // program's taskbar button: it is shown before a form shows, and hidden again once no form
  // it owns is visible any more.
  void FormShowing();
  void FormHidden();
  void FormDestroyed(TForm* form);

 private:
  bool ProcessMessage(MSG& msg);
  bool PreTranslate(MSG& msg);
  static LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // Looks among the thread's windows for a visible form owned by the application window.
  struct TFormSearch {
    HWND Owner;
    bool Found = false;
  };
  static BOOL CALLBACK FindVisibleForm(HWND window, LPARAM param);

  HWND FHandle = nullptr;
  std::string FTitle;
  TForm* FMainForm = nullptr;
  bool FTerminated = false;
  TSessionEnd FSessionEnd = nullptr;
  void* FSessionEndContext = nullptr;
  bool FComInitialized = false;
};

// The application object made by TApplication::Create; raises EInvalidOperation when none
// exists.
TApplication& Application();
// The application object, or nullptr when none exists: for clean-ups that may run after it
// has gone, which must not raise.
TApplication* ApplicationIfAny() noexcept;

// The text of the error box: the message, with "." added when its last character has a
// higher code than "."; an empty message stays empty.
std::string ErrorBoxText(const std::string& message);
