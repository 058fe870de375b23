// Both directions over the system's converters, sized by a first call without a buffer.
#include "platform/base/WideText.h"

std::wstring WideFrom(unsigned codePage, const std::string& text) {
  const int size = static_cast<int>(text.size());
  // The explicit size keeps a terminator out of the count and lets embedded nulls through; for
  // empty text both calls return 0 and the result is empty.
  const int length = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string Utf8From(const std::wstring& text) {
  const int size = static_cast<int>(text.size());
  // Counts bytes, not UTF-16 units: a lone U+00E9 is size 1 but length 2.
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, bytes.data(), length, nullptr, nullptr);
  return bytes;
}

void SetWholeWindowText(HWND window, const std::string& utf8) {
  const std::wstring text = WideFrom(CP_UTF8, utf8);
  // Called directly, so the window's own procedure does not see this WM_SETTEXT; the text ends at
  // its first null.
  DefWindowProcW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}
