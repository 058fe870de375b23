// Where book folders live, and their removal: the folder routines the extractor and the launcher
// share. Removal never follows a link out of the folder being removed.
#include "ExtractBook/BookFolder.h"

std::string BookFolderName(const std::string& bookId, int choice) {
  if (choice == 0) return bookId;
  std::string name = bookId + ".0";
  name.back() = static_cast<char>('0' + choice);
  return name;
}

std::string GetBookRootFolder() { return GetCommonAppDataFolder() + kBookRootSuffix; }

void ClearFileAttribute(const std::string& path, uint16_t mask, TFileSystem& fs) {
  const DWORD attributes = fs.GetAttributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if ((attributes & mask) == mask) fs.SetAttributes(path, attributes & ~DWORD{mask});
}

void DeleteFolderFiles(const std::string& folder, TFileSystem& fs) {
  TFileSearch search(folder + "\\*.*", faAnyFile, fs);
  for (bool found = search.Found(); found; found = search.FindNext()) {
    const TSearchRec& rec = search.Rec();
    const std::string path = folder + "\\" + rec.Name;
    if (IsReparsePoint(rec.Attr)) {
      // Changing a link's attributes would change its target's, so a link is only deleted;
      // folder links were removed as folders already.
      if (!(rec.Attr & faDirectory)) fs.RemoveFile(path);
      continue;
    }
    // Through "." and ".." this also makes the folder and its parent writable, so that a
    // read-only folder can be removed afterwards. Deleting them fails without effect.
    ClearFileAttribute(path, faReadOnly, fs);
    fs.RemoveFile(path);
  }
}

void DeleteFolderTree(const std::string& folder, TFileSystem& fs) {
  DeleteFolderContents(folder, fs);
  RemoveEmptiedFolder(folder, fs);
}

void DeleteFolderContents(const std::string& folder, TFileSystem& fs) {
  // A junction or symbolic link is never entered: what it points to is not ours to delete.
  if (!IsReparsePoint(fs.GetAttributes(folder))) {
    {
      TFileSearch search(folder + "\\*.*", faDirectory, fs);
      for (bool found = search.Found(); found; found = search.FindNext()) {
        const TSearchRec& rec = search.Rec();
        if ((rec.Attr & faDirectory) && rec.Name != "." && rec.Name != "..") {
          DeleteFolderTree(folder + "\\" + rec.Name, fs);
        }
      }
    }
    DeleteFolderFiles(folder, fs);
  }
}

void RemoveEmptiedFolder(const std::string& folder, TFileSystem& fs) {
  // A folder that is the current directory cannot be removed, so step out to its parent.
  const std::string remembered = fs.GetCurrentDir();
  fs.ChDir(ExtractFileDir(folder));
  fs.RemoveDir(folder);
  if (DirectoryExists(remembered, fs)) fs.ChDir(remembered);
}
