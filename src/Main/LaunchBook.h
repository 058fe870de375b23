// The program's main procedure: extract the book appended to this executable, open its main
// file by the route its header asks for, and clean up after the reader is done.
#pragma once

#include <string>

void LaunchBook();

// Opens a file with its associated program through the shell; the result is not examined,
// since any complaint about the file is the shell's to show.
void ShellOpen(const std::string& FileName, const std::string& Params, const std::string& Dir,
               int ShowCmd);
