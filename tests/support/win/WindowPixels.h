// Reads back what a window has drawn: a rectangle of its client area, pixel by pixel, taken
// through the window's own device context so that windows of other programs on the shared test
// display cannot get in the way.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/base/Handles.h"
#include "tests/support/win/DrawingHandles.h"

class TWindowPixels {
 public:
  // The rectangle is in the window's client coordinates.
  TWindowPixels(HWND window, const RECT& area)
      : FWidth(std::max<LONG>(area.right - area.left, 0)),
        FHeight(std::max<LONG>(area.bottom - area.top, 0)) {
    if (FWidth == 0 || FHeight == 0) return;
    RedrawWindow(window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    GdiFlush();
    const TWindowDC source(window);
    const TMemoryDC memory(CreateCompatibleDC(source.Get()));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = FWidth;
    info.bmiHeader.biHeight = -FHeight;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const TBitmapHandle bitmap(
        CreateDIBSection(memory.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    const HGDIOBJ previous = SelectObject(memory.Get(), bitmap.Get());
    BitBlt(memory.Get(), 0, 0, FWidth, FHeight, source.Get(), area.left, area.top, SRCCOPY);
    GdiFlush();
    const auto* pixels = static_cast<const uint32_t*>(bits);
    FPixels.assign(pixels, pixels + static_cast<size_t>(FWidth) * FHeight);
    // The bitmap leaves the context before its owner deletes it.
    SelectObject(memory.Get(), previous);
  }

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  uint32_t At(int x, int y) const {
    return FPixels[static_cast<size_t>(y) * FWidth + x] & 0xFFFFFF;
  }

  // The colour most pixels have: the background that anything drawn stands out from.
  uint32_t Background() const {
    std::map<uint32_t, int> counts;
    for (uint32_t pixel : FPixels) ++counts[pixel & 0xFFFFFF];
    uint32_t best = 0;
    int most = -1;
    for (const auto& [colour, count] : counts)
      if (count > most) best = colour, most = count;
    return best;
  }

  // Pixels of columns [fromX, toX) that differ from the background: the ink of anything drawn.
  int InkIn(int fromX, int toX) const {
    const uint32_t background = Background();
    int ink = 0;
    for (int y = 0; y < FHeight; ++y)
      for (int x = std::max(fromX, 0); x < std::min(toX, FWidth); ++x)
        if (At(x, y) != background) ++ink;
    return ink;
  }
  int Ink() const { return InkIn(0, FWidth); }

 private:
  int FWidth;
  int FHeight;
  std::vector<uint32_t> FPixels;
};
