// Between the program's single-byte texts and the system's UTF-16 ones. The launcher keeps its
// folders and entry names in the ANSI code page, which always holds them; its own file's name
// and the application title may lie outside it, and travel in UTF-8 until they reach a wide
// call.
#pragma once

#include <windows.h>

#include <string>

// The text read in the given code page (CP_ACP, CP_UTF8); characters it does not hold become
// the system's replacement.
std::wstring WideFrom(unsigned codePage, const std::string& text);
// The text in UTF-8, whole.
std::string Utf8From(const std::wstring& text);

// Gives a window of ours (an ANSI window) its text whole: DefWindowProcW keeps it in UTF-16
// for the caption, the taskbar button and GetWindowTextW, where SetWindowTextA would first
// squeeze it into the ANSI code page.
void SetWholeWindowText(HWND window, const std::string& utf8);
