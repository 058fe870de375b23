// The shell's folders: the common application data folder, below which books are extracted.
// (Opening a file through the shell is the launcher's own ShellOpen.)
#pragma once

#include <windows.h>

#include <string>

// The machine's common application data folder, or "" when the shell cannot give it.
std::string GetCommonAppDataPath();
