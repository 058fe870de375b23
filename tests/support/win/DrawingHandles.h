// Owners of the drawing objects that only the tests make, to read pixels back: bitmaps, icons
// and device contexts, in the shape of the platform's own owners (Handles.h).
#pragma once

#include <windows.h>

#include "platform/base/Handles.h"

inline void DeleteBitmapHandle(HBITMAP bitmap) { ::DeleteObject(bitmap); }
inline void DestroyIconHandle(HICON icon) { ::DestroyIcon(icon); }
inline void DeleteDeviceContext(HDC context) { ::DeleteDC(context); }

using TBitmapHandle = TOwned<TNullIsNone<HBITMAP, &DeleteBitmapHandle>>;
using TIconHandle = TOwned<TNullIsNone<HICON, &DestroyIconHandle>>;
// A device context made with CreateCompatibleDC, ended with DeleteDC.
using TMemoryDC = TOwned<TNullIsNone<HDC, &DeleteDeviceContext>>;

// A window's device context from GetDC: handed back with ReleaseDC, which needs the window
// too, so the owner keeps both.
class TWindowDC {
 public:
  explicit TWindowDC(HWND window) : FWindow(window), FContext(::GetDC(window)) {}
  TWindowDC(const TWindowDC&) = delete;
  TWindowDC& operator=(const TWindowDC&) = delete;
  ~TWindowDC() { Close(); }

  HDC Get() const { return FContext; }
  bool Valid() const { return FContext != nullptr; }
  explicit operator bool() const { return Valid(); }
  void Close() {
    if (FContext) ::ReleaseDC(FWindow, FContext);
    FContext = nullptr;
  }

 private:
  HWND FWindow;
  HDC FContext;
};

inline void FreeModuleHandle(HMODULE module) { ::FreeLibrary(module); }
// A module loaded with LoadLibrary(Ex), handed back with FreeLibrary.
using TModuleHandle = TOwned<TNullIsNone<HMODULE, &FreeModuleHandle>>;
