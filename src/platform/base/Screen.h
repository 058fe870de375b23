// The pixel density of the displays. Layouts are stored at 96 pixels per inch; a process that
// declares itself DPI-aware is told the real density and draws at it, so every stored layout is
// scaled by what these give.
#pragma once

#include <windows.h>

constexpr int kDefaultPixelsPerInch = 96;

// The density of the primary display, as the windows of a newly made form get it.
int ScreenPixelsPerInch();
// The density of the display the window is on. Systems that know only one density for all
// displays give that one.
int WindowPixelsPerInch(HWND window);
