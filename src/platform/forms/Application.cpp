// The application object and its hidden window, the message loop primitives and the in-loop
// error report.
#include "platform/forms/Application.h"

#include <objbase.h>

#include "platform/base/Exceptions.h"
#include "platform/base/WideText.h"
#include "platform/base/WindowClass.h"

namespace {

constexpr char kApplicationClass[] = "TApplication";

// The one application object: everything the program keeps between calls is reached through
// it. (The other process-wide value, the handler error report of Exceptions.cpp, is the hook
// that this object installs and clears.)
TApplication* TheApplication = nullptr;

bool IsKeyboardMessage(UINT message) { return message >= WM_KEYFIRST && message <= WM_KEYLAST; }

}  // namespace

TApplication& Application() {
  if (!TheApplication) throw EInvalidOperation("The application object does not exist");
  return *TheApplication;
}

TApplication* ApplicationIfAny() noexcept { return TheApplication; }

std::string ErrorBoxText(const std::string& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

std::unique_ptr<TApplication> TApplication::Create() {
  if (TheApplication) throw EInvalidOperation("The application object exists already");
  return std::make_unique<TApplication>(TCreateKey{});
}

TApplication::TApplication(TCreateKey) : TComponent(nullptr) {
  RegisterWindowClass({kApplicationClass, &TApplication::WndProc});
  HINSTANCE instance = GetModuleHandleA(nullptr);
  // A zero-sized window in the screen's centre: it is never seen itself, but while shown it
  // gives the program its one taskbar button, labelled with the title.
  FHandle = CreateWindowExA(0, kApplicationClass, "",
                            WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                            GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0,
                            0, nullptr, nullptr, instance, this);
  if (!FHandle) throw EOutOfResources("Error creating window");
  TheApplication = this;
  SetHandlerErrorReport(
      [](const std::exception& error) noexcept { Application().HandleException(error); });
}

TApplication::~TApplication() {
  // Forms still alive here belong to code that failed to release them; they keep working
  // without an owner (TComponent's destructor detaches them).
  SetWindowLongPtrA(FHandle, GWLP_USERDATA, 0);
  DestroyWindow(FHandle);
  if (FComInitialized) CoUninitialize();
  SetHandlerErrorReport(nullptr);
  TheApplication = nullptr;
}

void TApplication::Initialize() {
  if (!FComInitialized) FComInitialized = SUCCEEDED(CoInitialize(nullptr));
}

void TApplication::SetTitle(const std::string& value) {
  FTitle = value;
  SetWholeWindowText(FHandle, value);
}

void TApplication::EndSession() {
  Terminate();
  if (!FSessionEnd) return;
  const TSessionEnd action = FSessionEnd;
  FSessionEnd = nullptr;
  action(FSessionEndContext);
  ExitProcess(0);
}

void TApplication::FormShowing() {
  if (!IsWindowVisible(FHandle)) ShowWindow(FHandle, SW_SHOWNOACTIVATE);
}

// A button left on the taskbar with no window of ours behind it (while the desktop viewer has
// the book, say) is one the reader can click and get nothing from.
void TApplication::FormHidden() {
  if (!IsWindowVisible(FHandle)) return;
  TFormSearch search{FHandle};
  EnumThreadWindows(GetCurrentThreadId(), &TApplication::FindVisibleForm,
                    reinterpret_cast<LPARAM>(&search));
  if (!search.Found) ShowWindow(FHandle, SW_HIDE);
}

BOOL CALLBACK TApplication::FindVisibleForm(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<TFormSearch*>(param);
  if (GetWindow(window, GW_OWNER) == search->Owner && IsWindowVisible(window) &&
      dynamic_cast<TForm*>(TWinControl::FromHandle(window)))
    search->Found = true;
  return !search->Found;
}

void TApplication::FormDestroyed(TForm* form) {
  if (FMainForm == form) FMainForm = nullptr;
  FormHidden();
}

bool TApplication::PreTranslate(MSG& msg) {
  // The focused control and its parents first: an embedded object takes its keys this way.
  for (HWND window = GetFocus(); window; window = GetParent(window))
    if (TWinControl* control = TWinControl::FromHandle(window))
      if (control->PreTranslateMessage(msg)) return true;
  // Then dialog navigation (Tab between controls) within the form the key is meant for, but
  // only among our own controls: a key for a window of an embedded object (the page in the
  // browser) is the object's as it is, so Enter, Esc, Tab and the arrows reach the page.
  if (IsKeyboardMessage(msg.message) && TWinControl::FromHandle(msg.hwnd)) {
    HWND root = GetAncestor(msg.hwnd, GA_ROOT);
    if (dynamic_cast<TForm*>(TWinControl::FromHandle(root)) && IsDialogMessageW(root, &msg))
      return true;
  }
  return false;
}

// Messages are taken and dispatched in their wide form, so that a character typed into a
// Unicode window (the page) arrives whole; the system converts them for our ANSI windows.
bool TApplication::ProcessMessage(MSG& msg) {
  if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (msg.message == WM_QUIT) {
    FTerminated = true;
    return true;
  }
  if (!PreTranslate(msg)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return true;
}

void TApplication::ProcessMessages() {
  MSG msg;
  while (ProcessMessage(msg)) {
  }
}

void TApplication::HandleMessage() {
  MSG msg;
  if (!ProcessMessage(msg)) WaitMessage();
}

void TApplication::HandleException(const std::exception& error) {
  MessageBoxW(FHandle, WideFrom(CP_ACP, ErrorBoxText(error.what())).c_str(),
              WideFrom(CP_UTF8, FTitle).c_str(), MB_ICONERROR | MB_OK);
}

LRESULT CALLBACK TApplication::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* application = reinterpret_cast<TApplication*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (application) {
    try {
      switch (message) {
        case WM_ENDSESSION:
          if (wParam) application->EndSession();
          return 0;
        case WM_CLOSE:
          // Closing the taskbar button closes the main form.
          if (application->FMainForm) application->FMainForm->Close();
          return 0;
        default:
          break;
      }
    } catch (const std::exception& error) {
      application->HandleException(error);
      return 0;
    }
  }
  return DefWindowProcA(window, message, wParam, lParam);
}
