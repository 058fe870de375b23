// Texts of the program's string table, loaded when they are needed.
#pragma once

#include <string>

// The entry's text in the system's ANSI code page; "" when the entry does not exist.
std::string LoadResString(unsigned id);
