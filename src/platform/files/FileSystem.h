// Files and folders by path: tests on paths, folder creation and removal, attributes, folder
// security, directory search with attribute masks and the current directory. The operations
// that delete, create and check book folders go through TFileSystem, so that a test can put a
// file system of its own there.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/Handles.h"
#include "platform/files/Security.h"

// Attribute bits of directory search masks and of the attribute routines.
enum : uint32_t {
  faReadOnly = 0x01,
  faHidden = 0x02,
  faSysFile = 0x04,
  faVolumeID = 0x08,
  faDirectory = 0x10,
  faArchive = 0x20,
  faAnyFile = 0x3F,
};

// One open listing of a directory pattern, entry by entry in the system's order.
class TDirectoryListing {
 public:
  virtual ~TDirectoryListing() = default;
  // The next entry into data; false when there is none left or the listing failed.
  virtual bool Next(WIN32_FIND_DATAA& data) = 0;
};

class TFileSystem {
 public:
  virtual ~TFileSystem() = default;

  // INVALID_FILE_ATTRIBUTES when the path's attributes cannot be read.
  virtual DWORD GetAttributes(const std::string& path) = 0;
  virtual bool SetAttributes(const std::string& path, DWORD attributes) = 0;
  virtual bool CreateDir(const std::string& path) = 0;
  // One folder whose owner and access list come from the descriptor, not from its parent.
  virtual bool CreateSecuredDir(const std::string& path, PSECURITY_DESCRIPTOR security) = 0;
  // Opens a folder so that it stays where it is while the handle lives: nobody can rename or
  // delete it (no delete sharing), and a junction or symbolic link there is opened itself,
  // never followed. No handle when that fails; the system's reason is the last error.
  virtual TKernelHandle OpenFolder(const std::string& path) = 0;
  // The attributes of what an open handle stands for, INVALID_FILE_ATTRIBUTES when they cannot
  // be read; path is the one it was opened by.
  virtual DWORD GetHeldAttributes(HANDLE held, const std::string& path) = 0;
  // The owner and access list of what an open handle stands for; null when they cannot be read.
  virtual TSecurityDescriptorPtr GetSecurity(HANDLE held, const std::string& path) = 0;
  virtual bool RemoveDir(const std::string& path) = 0;
  virtual bool RemoveFile(const std::string& path) = 0;
  // The first entry matching the pattern goes into data; null when nothing matches.
  virtual std::unique_ptr<TDirectoryListing> List(const std::string& pattern,
                                                  WIN32_FIND_DATAA& data) = 0;
  virtual std::string GetCurrentDir() = 0;
  // Raises EInOutError with the system's error code when the folder cannot be entered.
  virtual void ChDir(const std::string& path) = 0;
};

// The real file system through the single-byte Win32 calls. It holds no state, so one shared
// instance serves everybody; tests derive from it to change what a few calls report.
class TWin32FileSystem : public TFileSystem {
 public:
  DWORD GetAttributes(const std::string& path) override;
  bool SetAttributes(const std::string& path, DWORD attributes) override;
  bool CreateDir(const std::string& path) override;
  bool CreateSecuredDir(const std::string& path, PSECURITY_DESCRIPTOR security) override;
  TKernelHandle OpenFolder(const std::string& path) override;
  DWORD GetHeldAttributes(HANDLE held, const std::string& path) override;
  TSecurityDescriptorPtr GetSecurity(HANDLE held, const std::string& path) override;
  bool RemoveDir(const std::string& path) override;
  bool RemoveFile(const std::string& path) override;
  std::unique_ptr<TDirectoryListing> List(const std::string& pattern,
                                          WIN32_FIND_DATAA& data) override;
  std::string GetCurrentDir() override;
  void ChDir(const std::string& path) override;
};

TFileSystem& DefaultFileSystem();

// A path is a file when FindFirstFileA finds it and the entry found is not a folder.
bool FileExists(const std::string& path);
// A path is a folder when its attributes can be read and carry the folder bit.
bool DirectoryExists(const std::string& path, TFileSystem& fs = DefaultFileSystem());
inline bool IsReparsePoint(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Creates every missing level of the path, the top one first. An empty path raises Exception
// "Unable to create directory"; any other failure is a false result.
bool ForceDirectories(const std::string& path, TFileSystem& fs = DefaultFileSystem());

// The folder part of a path: everything in front of its last "\" or ":", where a "\" that is
// the second byte of a double-byte character does not count; the "\" in front of the name is
// dropped unless it follows ":" or another "\" ("C:\a" gives "C:\", "C:\a\b" gives "C:\a").
// codePage selects the lead bytes; CP_ACP is the system's ANSI code page.
std::string ExtractFileDir(const std::string& path, UINT codePage = CP_ACP);
// From the last "." that stands after the last "\" and ":" to the end, "." included; else "".
std::string ExtractFileExt(const std::string& path, UINT codePage = CP_ACP);
// Equal ignoring case under the user's default locale.
bool SameText(const std::string& a, const std::string& b);

struct TSearchRec {
  std::string Name;
  DWORD Attr = 0;
  int64_t Size = 0;
  FILETIME Time{};
};

// A directory search over a pattern: FindFirst on construction, FindNext, FindClose on
// destruction. An entry that carries any of hidden, system, volume label or folder is returned
// only when the mask holds every one of these that it carries; other entries always are. The
// search ends at the first failure of the system's search, which closes it.
class TFileSearch {
 public:
  TFileSearch(const std::string& pattern, DWORD mask, TFileSystem& fs = DefaultFileSystem());
  TFileSearch(const TFileSearch&) = delete;
  TFileSearch& operator=(const TFileSearch&) = delete;
  ~TFileSearch() = default;

  // True while Rec holds an entry.
  bool Found() const { return FListing != nullptr; }
  const TSearchRec& Rec() const { return FRec; }
  // Moves to the next matching entry; false when the search has ended.
  bool FindNext();
  void FindClose() { FListing.reset(); }

 private:
  bool SkipExcluded(WIN32_FIND_DATAA& data);

  std::unique_ptr<TDirectoryListing> FListing;
  DWORD FExcluded;
  TSearchRec FRec;
};

// The current directory of the current drive, and changing it (EInOutError on failure).
std::string GetCurrentDir();
void ChDir(const std::string& path);
