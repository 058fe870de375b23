// The program's main procedure: extract the book appended to this executable, open its main
// file by the route its header asks for, and clean up after the reader is done.
#pragma once

#include <string>

void LaunchBook();

// Opens a file with its associated program through the shell; the result is not examined,
// since any complaint about the file is the shell's to show. Returns once the program started
// is ready for input, or after a few seconds at most (also when the shell started none that it
// names, as when a program already running takes the file): until then the caller still holds
// the book folder, and from then on a running program holds its own folder.
inline constexpr unsigned kShellSettleMs = 10000;
void ShellOpen(const std::string& fileName, const std::string& params, const std::string& dir,
               int showCmd);
