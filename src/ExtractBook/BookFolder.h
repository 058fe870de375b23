// The book folders: where they live below the common application data folder, and how a
// folder tree is removed.
#pragma once

#include <cstdint>
#include <string>

#include "platform/files/FileSystem.h"
#include "platform/files/Shell.h"

// The book folders' parent below the common application data folder.
inline constexpr char kBookRootSuffix[] = "\\Lumbrix\\SE";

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
