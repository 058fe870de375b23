// Holding the book folder's levels: each opened as a folder handle, top down, and checked on
// that handle rather than by its path, so that what was checked is what stays held.
#include "ExtractBook/HeldBookFolder.h"

#include "ExtractBook/BookFolder.h"

bool THeldBookFolder::Hold(const std::string& commonFolder, const std::string& bookId,
                           const TPrivateFolderSecurity& security) {
  Release();
  const std::string se = commonFolder + kBookRootSuffix;
  const std::string lumbrix = ExtractFileDir(se);
  // The common folder is the system's; it is held so that the levels below are looked up
  // through the folder that was there when they were opened.
  const bool held = (commonFolder.empty() || HoldLevel(kCommon, commonFolder, security)) &&
                    HoldLevel(kLumbrix, lumbrix, security) && HoldLevel(kSE, se, security) &&
                    HoldLevel(kBook, se + "\\" + bookId, security);
  if (!held) Release();
  return held;
}

void THeldBookFolder::Release() {
  // The deepest first, as they were taken the other way round.
  for (int level = kBook; level >= kCommon; --level) FLevels[level].Close();
}

bool THeldBookFolder::HoldLevel(int level, const std::string& path,
                                const TPrivateFolderSecurity& security) {
  TKernelHandle& held = FLevels[level];
  held = FFileSystem.OpenFolder(path);
  if (!held) {
    const DWORD error = ::GetLastError();
    if (level == kCommon || (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)) {
      // Held by someone else for deletion, or being deleted, or not ours to open.
      return false;
    }
    // The shared levels keep the rights they inherit, since other books and other versions use
    // them too. Whoever made the folder, the one opened now is the one checked.
    if (level == kBook) {
      if (!security.Get()) return false;
      FFileSystem.CreateSecuredDir(path, security.Get());
    } else {
      FFileSystem.CreateDir(path);
    }
    held = FFileSystem.OpenFolder(path);
    if (!held) return false;
  }
  const DWORD attributes = FFileSystem.GetHeldAttributes(held.Get(), path);
  // The common folder is the system's to place, possibly through a link of the administrator's.
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (level != kCommon && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))) {
    return false;
  }
  if (level != kBook) return true;
  // Also a folder the launcher has just made: somebody who may delete what lies in the shared
  // levels could have put another in its place before it was opened.
  const TSecurityDescriptorPtr found = FFileSystem.GetSecurity(held.Get(), path);
  return found && security.Admits(found.Get());
}
