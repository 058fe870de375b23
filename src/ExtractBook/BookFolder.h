// The book folders: where they live below the common application data folder, and how a
// folder tree is removed.
#pragma once

#include <cstdint>
#include <string>

#include "platform/files/FileSystem.h"
#include "platform/files/Shell.h"

// The book folders' parent below the common application data folder.
inline constexpr char kBookRootSuffix[] = "\\Lumbrix\\SE";

// A book folder that exists and is not the reader's (another account's, left by its run-direct
// book or its launcher) does not lock the reader out: the reader's own lies beside it, named
// with a suffix from ".1" to ".9", the first that is absent or the reader's own.
inline constexpr int kBookFolderChoices = 10;
// The book folder's name for choice 0 to kBookFolderChoices - 1: the id, then "<id>.1" ...
std::string BookFolderName(const std::string& bookId, int choice);

// The machine's common application data folder, or "" when the shell cannot give it.
inline std::string GetCommonAppDataFolder() { return GetCommonAppDataPath(); }
// GetCommonAppDataFolder + "\Lumbrix\SE".
std::string GetBookRootFolder();
// Clears the mask's bits of the path's attributes when every one of them is set.
void ClearFileAttribute(const std::string& path, uint16_t mask,
                        TFileSystem& fs = DefaultFileSystem());
// Deletes every file directly in the folder, read-only ones included.
void DeleteFolderFiles(const std::string& folder, TFileSystem& fs = DefaultFileSystem());
// Deletes the folder with its files and subfolders, deepest first. Hidden and system
// subfolders are not entered and stay, with every folder above them. A junction or symbolic
// link is removed as a link; what it points to is never touched.
void DeleteFolderTree(const std::string& folder, TFileSystem& fs = DefaultFileSystem());
// DeleteFolderTree in its two steps: everything in the folder, then the folder itself, from
// its parent (the current directory is restored when it still exists).
void DeleteFolderContents(const std::string& folder, TFileSystem& fs);
void RemoveEmptiedFolder(const std::string& folder, TFileSystem& fs);
