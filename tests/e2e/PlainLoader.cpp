// Loads one DLL by name with the system's default search order, the executable's own folder
// first: the control case that shows a planted DLL is found when nothing protects against it.
//   PlainLoader NAME.dll   exit code 0 when it loaded
#include <windows.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  return LoadLibraryA(argv[1]) ? 0 : 1;
}
