// The Windows shell services the launcher uses: the common application data folder, below
// which books are extracted, and opening a file with the program associated with it.
#pragma once

#include <windows.h>

#include <string>

// The machine's common application data folder, or "" when the shell cannot give it.
std::string GetCommonAppDataPath();

// ShellExecuteA with the default verb. Empty texts are passed as empty texts, never as null
// pointers. Whether the shell could open the file is its own business, so nothing is returned.
void ShellExecuteFile(HWND owner, const std::string& file, const std::string& parameters,
                      const std::string& folder, int showCommand);
