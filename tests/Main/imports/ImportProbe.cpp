// A program that imports one function that Windows 7 lacks (Windows 8 brought it), as a change
// to the launcher might: the import check must refuse it unless its list allows it.
#include <windows.h>

extern "C" __declspec(dllimport) void WINAPI GetSystemTimePreciseAsFileTime(FILETIME* time);

int main() {
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  return static_cast<int>(now.dwLowDateTime & 1);
}
