// Display density through the newest call the system offers. The launcher also runs on systems
// that predate per-display densities, so those calls are looked up, not imported.
#include "platform/base/Screen.h"

namespace {

template <class Function>
Function User32Function(const char* name) {
  return reinterpret_cast<Function>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), name)));
}

}  // namespace

int ScreenPixelsPerInch() {
  if (const auto forSystem = User32Function<UINT(WINAPI*)()>("GetDpiForSystem"))
    if (const UINT dpi = forSystem()) return static_cast<int>(dpi);
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : kDefaultPixelsPerInch;
}

int WindowPixelsPerInch(HWND window) {
  if (const auto forWindow = User32Function<UINT(WINAPI*)(HWND)>("GetDpiForWindow"))
    if (const UINT dpi = forWindow(window)) return static_cast<int>(dpi);
  return ScreenPixelsPerInch();
}
