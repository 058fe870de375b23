// Window class registration shared by the application window, forms, controls and timers.
#include "platform/base/WindowClass.h"

#include "platform/base/Exceptions.h"

void RegisterWindowClass(const TWindowClass& windowClass) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSEXA existing{};
  existing.cbSize = sizeof existing;
  if (GetClassInfoExA(instance, windowClass.Name, &existing)) return;
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.style = windowClass.Style;
  wc.lpfnWndProc = windowClass.Proc;
  wc.hInstance = instance;
  // The executable's own icon, the first icon group (numbered 1) that Explorer shows for the
  // file: a book made with its publisher's icon shows it in its title bars and taskbar too.
  wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(1));
  wc.hCursor = windowClass.Cursor;
  wc.hbrBackground = windowClass.Background;
  wc.lpszClassName = windowClass.Name;
  if (!RegisterClassExA(&wc)) throw EOutOfResources("Error creating window class");
}
