// A small stand-in for the launcher that shows the same kinds of windows, so the kit's helpers
// can be checked without the real program:
//   StandIn dialog N   the progress dialog, counting to N; Abort ends it early with code 0
//   StandIn box        an "Application Error" box, then exit code 1
//   StandIn window     a "Pagorin Quivo" window until it is closed, then exit code 0
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <cstring>

#include "tests/support/LayoutSizes.h"

namespace {

// Given to the button as its child id, so the button's WM_COMMAND carries it in the low word of
// wParam.
constexpr int kAbortId = 2;

// Lives on ShowDialog's stack. The window procedure reaches it through the window's user data, so
// the window must be destroyed before ShowDialog returns.
struct DialogState {
  bool aborted = false;
};

LRESULT CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && LOWORD(wParam) == kAbortId) {
    // The pointer is already set here, because ShowDialog stores it before it creates the button
    // that sends this command.
    reinterpret_cast<DialogState*>(GetWindowLongPtrA(window, GWLP_USERDATA))->aborted = true;
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// WM_CLOSE goes to DefWindowProcA, which destroys the window. The WM_DESTROY that follows posts
// the quit message that ends ShowMainWindow's loop.
LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcA(window, message, wParam, lParam);
}

// Takes the size of the client area and grows it by the borders and caption that the styles imply.
// The adjusted left and top can be negative, hence the subtractions: with 8-pixel borders a 400
// wide client runs from -8 to 408, a 416 wide window.
HWND MakeWindow(const char* className, WNDPROC proc, const char* caption, DWORD style,
                DWORD exStyle, int clientWidth, int clientHeight) {
  WNDCLASSA cls{};
  cls.lpfnWndProc = proc;
  cls.hInstance = GetModuleHandleA(nullptr);
  cls.lpszClassName = className;
  cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  RegisterClassA(&cls);
  RECT frame{0, 0, clientWidth, clientHeight};
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  return CreateWindowExA(exStyle, className, caption, style, 100, 100, frame.right - frame.left,
                         frame.bottom - frame.top, nullptr, nullptr, cls.hInstance, nullptr);
}

int ShowDialog(int count) {
  // The progress bar's class must be registered before CreateWindowExA can use it below.
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_PROGRESS_CLASS;
  InitCommonControlsEx(&controls);
  DialogState state;
  HWND dialog = MakeWindow("StandInDialog", DialogProc, "Extracting Files...",
                           WS_POPUP | WS_CAPTION | WS_BORDER, WS_EX_TOPMOST,
                           layouts::kProgressClientWidth, layouts::kProgressClientHeight);
  SetWindowLongPtrA(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
  HWND bar = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, 8, 33, 420, 16, dialog,
                             nullptr, nullptr, nullptr);
  CreateWindowExA(0, "BUTTON", "Abort", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 352, 65, 75, 25,
                  dialog, reinterpret_cast<HMENU>(kAbortId), nullptr, nullptr);
  SendMessageA(bar, PBM_SETRANGE32, 0, count);
  ShowWindow(dialog, SW_SHOW);
  // A count of 0, which atoi also gives for text that is no number, skips the loop and closes the
  // dialog at once.
  for (int i = 1; i <= count && !state.aborted; ++i) {
    SendMessageA(bar, PBM_SETPOS, i, 0);
    // Emptying the queue at each step lets the bar paint and a click arrive; DialogProc then sets
    // the flag that the loop condition reads.
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    Sleep(20);
  }
  DestroyWindow(dialog);
  return 0;
}

int ShowMainWindow() {
  HWND window = MakeWindow("StandInMain", MainProc, "Pagorin Quivo",
                           WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 400, 300);
  if (!window) return 3;
  // GetMessageA gives 0 for the quit message and -1 for an error, so comparing with 0 ends the
  // loop on both.
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
  return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
  // The command line comes without the program name. For "dialog 40" the offset 7 skips the word
  // and its space and leaves "40".
  if (std::strncmp(commandLine, "dialog ", 7) == 0) return ShowDialog(std::atoi(commandLine + 7));
  if (std::strcmp(commandLine, "box") == 0) {
    MessageBoxA(nullptr,
                "Exception EReadError in module StandIn.exe at 00001234.\nStream read error.",
                "Application Error", MB_ICONERROR | MB_OK | MB_TASKMODAL);
    return 1;
  }
  if (std::strcmp(commandLine, "window") == 0) return ShowMainWindow();
  return 2;
}
