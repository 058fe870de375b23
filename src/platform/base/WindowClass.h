// Registration of this layer's own window classes: each is registered on first use by whichever
// object needs it, and found registered by every later one.
#pragma once

#include <windows.h>

struct TWindowClass {
  const char* Name;
  WNDPROC Proc;
  UINT Style = 0;
  HBRUSH Background = nullptr;
  HCURSOR Cursor = nullptr;
};

// Raises EOutOfResources "Error creating window class" when the system refuses it.
void RegisterWindowClass(const TWindowClass& windowClass);
