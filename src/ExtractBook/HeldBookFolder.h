// The book folder and every level above it, held open from the common application data folder
// down while a book is extracted, read and removed. A folder that is open without delete
// sharing cannot be renamed or deleted, so while the levels are held every later lookup of a
// path below them finds this launcher's own folders, and nobody can swap a level for a folder
// or a link of their own between two entries or during removal.
#pragma once

#include <array>
#include <string>

#include "platform/base/Handles.h"
#include "platform/files/FileSystem.h"
#include "platform/files/Security.h"

class THeldBookFolder {
 public:
  explicit THeldBookFolder(TFileSystem& fileSystem) : FFileSystem(fileSystem) {}

  // Holds commonFolder, then its levels "Lumbrix", "SE" and bookId, each opened while the one
  // above it is held, creating the missing ones: the shared levels with the rights they
  // inherit, the book folder with security's access list. Every level must be a folder and no
  // link, and the book folder's owner and access list must keep it to the reader (security's
  // rules, read from the held folder itself). An empty commonFolder puts the levels at the root
  // of the current drive. False, with nothing held, when a level is refused or cannot be held,
  // also when somebody else holds it open for deletion.
  bool Hold(const std::string& commonFolder, const std::string& bookId,
            const TPrivateFolderSecurity& security);
  // Lets the book folder go, so that it can be removed; the levels above stay held.
  void ReleaseBookFolder() { FLevels[kBook].Close(); }
  // Lets every level go.
  void Release();

 private:
  enum { kCommon, kLumbrix, kSE, kBook, kLevels };
  // Opens one level, creating it when missing, and checks what was opened.
  bool HoldLevel(int level, const std::string& path, const TPrivateFolderSecurity& security);

  TFileSystem& FFileSystem;
  std::array<TKernelHandle, kLevels> FLevels;
};
