// Path tests, folders, attributes, directory search and the current directory over the
// single-byte Win32 file calls.
#include "platform/files/FileSystem.h"

#include <aclapi.h>

#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/Exceptions.h"

namespace {

// Puts the Win32 file calls behind TFileSystem and builds folder creation, searching and path
// splitting on top. ForceDirectories, DirectoryExists and TFileSearch take the file system as a
// parameter, whereas FileExists asks Windows directly. A search starts with List, which delivers
// the first entry itself, and goes on through Next on the listing that owns the search handle. The
// path functions share LastDelimiter, which respects double-byte characters.
class TWin32Listing : public TDirectoryListing {
 public:
  explicit TWin32Listing(TFindHandle search) : FSearch(std::move(search)) {}
  bool Next(WIN32_FIND_DATAA& data) override {
    return ::FindNextFileA(FSearch.Get(), &data) != FALSE;
  }

 private:
  TFindHandle FSearch;
};

bool IsLeadByte(UINT codePage, char c) {
  const auto byte = static_cast<BYTE>(c);
  // IsDBCSLeadByte answers for the system's current ANSI code page; an explicitly named page needs
  // the Ex call.
  return codePage == CP_ACP ? ::IsDBCSLeadByte(byte) != FALSE
                            : ::IsDBCSLeadByteEx(codePage, byte) != FALSE;
}

// The last single-byte character of path that is one of delimiters, walking the text
// character by character so that the second byte of a double-byte character never counts.
struct TDelimiterHit {
  size_t Index = std::string::npos;
  // Where the character in front of it starts, and whether that one is single-byte.
  size_t PreviousIndex = std::string::npos;
  bool PreviousIsSingleByte = false;
};

TDelimiterHit LastDelimiter(const std::string& path, std::string_view delimiters, UINT codePage) {
  TDelimiterHit hit;
  size_t previous = std::string::npos;
  bool previousSingle = false;
  for (size_t i = 0; i < path.size();) {
    // In code page 932 the second byte of some characters is 0x5C, the code of a backslash, so
    // both bytes are stepped over together. A lead byte at the very end has no partner and counts
    // as single.
    const bool doubleByte = IsLeadByte(codePage, path[i]) && i + 1 < path.size();
    if (!doubleByte && delimiters.find(path[i]) != std::string_view::npos) {
      // Later hits overwrite earlier ones, so the last one remains. For "C:\a" the result is index
      // 2, with the single-byte colon at index 1 in front of it.
      hit = {i, previous, previousSingle};
    }
    previous = i;
    previousSingle = !doubleByte;
    i += doubleByte ? 2 : 1;
  }
  return hit;
}

std::string WithoutTrailingBackslash(const std::string& path) {
  const TDelimiterHit hit = LastDelimiter(path, "\\", CP_ACP);
  // Only one backslash is removed, and only at the very end: "C:\a\" becomes "C:\a", and "C:\"
  // becomes "C:".
  if (hit.Index != std::string::npos && hit.Index + 1 == path.size())
    return path.substr(0, hit.Index);
  return path;
}

}  // namespace

DWORD TWin32FileSystem::GetAttributes(const std::string& path) {
  return ::GetFileAttributesA(path.c_str());
}

bool TWin32FileSystem::SetAttributes(const std::string& path, DWORD attributes) {
  return ::SetFileAttributesA(path.c_str(), attributes) != FALSE;
}

bool TWin32FileSystem::CreateDir(const std::string& path) {
  return ::CreateDirectoryA(path.c_str(), nullptr) != FALSE;
}

bool TWin32FileSystem::CreateSecuredDir(const std::string& path, PSECURITY_DESCRIPTOR security) {
  SECURITY_ATTRIBUTES attributes{sizeof attributes, security, FALSE};
  return ::CreateDirectoryA(path.c_str(), &attributes) != FALSE;
}

TKernelHandle TWin32FileSystem::OpenFolder(const std::string& path) {
  // Reading and writing inside stay open to everybody; renaming or deleting the folder itself,
  // or a folder above it, is refused while the handle lives. The system weighs sharing only
  // for handles that may touch data: one that may only read attributes and security would
  // hold nothing, so this one may list the folder too.
  return TKernelHandle(::CreateFileA(
      path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE,
      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

DWORD TWin32FileSystem::GetHeldAttributes(HANDLE held, const std::string&) {
  BY_HANDLE_FILE_INFORMATION information;
  // Asked through the handle, so the answer describes the folder being held even if its path now
  // leads elsewhere; the path argument is unused.
  return ::GetFileInformationByHandle(held, &information) ? information.dwFileAttributes
                                                          : INVALID_FILE_ATTRIBUTES;
}

TSecurityDescriptorPtr TWin32FileSystem::GetSecurity(HANDLE held, const std::string&) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // The system allocates the descriptor, and the returned pointer takes it over. On failure that
  // pointer is null.
  const DWORD error = ::GetSecurityInfo(held, SE_FILE_OBJECT,
                                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                        nullptr, nullptr, nullptr, nullptr, &descriptor);
  return TSecurityDescriptorPtr(error == ERROR_SUCCESS ? descriptor : nullptr);
}

bool TWin32FileSystem::RemoveDir(const std::string& path) {
  return ::RemoveDirectoryA(path.c_str()) != FALSE;
}

bool TWin32FileSystem::RemoveFile(const std::string& path) {
  return ::DeleteFileA(path.c_str()) != FALSE;
}

std::unique_ptr<TDirectoryListing> TWin32FileSystem::List(const std::string& pattern,
                                                          WIN32_FIND_DATAA& data) {
  TFindHandle search(::FindFirstFileA(pattern.c_str(), &data));
  // No match and a failed search both end as null; on success data already holds the first entry,
  // so callers must use it before calling Next.
  if (!search) return nullptr;
  return std::make_unique<TWin32Listing>(std::move(search));
}

// The leading :: picks the free function; without it the method would call itself.
std::string TWin32FileSystem::GetCurrentDir() { return ::GetCurrentDir(); }

void TWin32FileSystem::ChDir(const std::string& path) { ::ChDir(path); }

TFileSystem& DefaultFileSystem() {
  static TWin32FileSystem fileSystem;
  return fileSystem;
}

bool FileExists(const std::string& path) {
  WIN32_FIND_DATAA data;
  const TFindHandle search(::FindFirstFileA(path.c_str(), &data));
  if (!search) return false;
  return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool DirectoryExists(const std::string& path, TFileSystem& fs) {
  const DWORD attributes = fs.GetAttributes(path);
  // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit included, so it must be ruled out
  // separately.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool ForceDirectories(const std::string& path, TFileSystem& fs) {
  if (path.empty()) throw Exception("Unable to create directory");
  // Walk up to the deepest level that exists (or to the root), then create downwards.
  std::vector<std::string> missing;
  for (std::string level = WithoutTrailingBackslash(path);
       !level.empty() && !DirectoryExists(level, fs);) {
    const std::string parent = ExtractFileDir(level);
    if (parent == level) break;  // a root such as "C:\" or "\" that does not exist
    // Collected deepest first: for "C:\a\b\c" where only "C:\a" exists, the list is "C:\a\b\c",
    // "C:\a\b". The loop below walks it backwards so that each parent exists before its child.
    missing.push_back(level);
    level = parent;
  }
  for (auto level = missing.rbegin(); level != missing.rend(); ++level) {
    // Stops at the first level that fails; levels created before it are left in place.
    if (!fs.CreateDir(*level)) return false;
  }
  return true;
}

std::string ExtractFileDir(const std::string& path, UINT codePage) {
  const TDelimiterHit hit = LastDelimiter(path, "\\:", codePage);
  if (hit.Index == std::string::npos) return {};
  // Starts by keeping the delimiter, as a drive or root needs it: "C:a" gives "C:" and "\a" gives
  // "\".
  size_t length = hit.Index + 1;
  if (hit.Index > 0 && path[hit.Index] == '\\') {
    // A backslash right after a colon or another backslash belongs to the root and stays, so
    // "C:\a" gives "C:\" while "C:\a\b" gives "C:\a". The single-byte test keeps half of a
    // double-byte character from passing for a separator.
    const bool afterSeparator = hit.PreviousIsSingleByte &&
                                (path[hit.PreviousIndex] == '\\' || path[hit.PreviousIndex] == ':');
    if (!afterSeparator) length = hit.Index;
  }
  return path.substr(0, length);
}

std::string ExtractFileExt(const std::string& path, UINT codePage) {
  const TDelimiterHit hit = LastDelimiter(path, ".\\:", codePage);
  // Backslash and colon are searched too, so that a dot in a folder name does not count: "a.b\c"
  // has no extension, and "a.tar.gz" gives ".gz".
  if (hit.Index == std::string::npos || path[hit.Index] != '.') return {};
  return path.substr(hit.Index);
}

bool SameText(const std::string& a, const std::string& b) {
  return ::CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(),
                          static_cast<int>(a.size()), b.data(),
                          static_cast<int>(b.size())) == CSTR_EQUAL;
}

// Of the four special attributes, those absent from the mask exclude an entry; ordinary files pass
// whatever the mask. With faDirectory alone, folders are found as well, but hidden ones are not.
TFileSearch::TFileSearch(const std::string& pattern, DWORD mask, TFileSystem& fs)
    : FExcluded(~mask & (faHidden | faSysFile | faVolumeID | faDirectory)) {
  WIN32_FIND_DATAA data;
  FListing = fs.List(pattern, data);
  if (FListing && !SkipExcluded(data)) FListing.reset();
}

bool TFileSearch::FindNext() {
  if (!FListing) return false;
  WIN32_FIND_DATAA data;
  if (!FListing->Next(data) || !SkipExcluded(data)) {
    // Dropping the listing marks the search as finished, so later calls return false at once.
    FListing.reset();
    return false;
  }
  return true;
}

bool TFileSearch::SkipExcluded(WIN32_FIND_DATAA& data) {
  // Tests the entry already in data before fetching another, so the first entry from List is not
  // lost.
  while (data.dwFileAttributes & FExcluded) {
    if (!FListing->Next(data)) return false;
  }
  FRec.Name = data.cFileName;
  FRec.Attr = data.dwFileAttributes;
  // The high half is widened before the shift; high 1 and low 0 make 4 GiB.
  FRec.Size = (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  FRec.Time = data.ftLastWriteTime;
  return true;
}

std::string GetCurrentDir() {
  std::string path(MAX_PATH, '\0');
  DWORD length = ::GetCurrentDirectoryA(static_cast<DWORD>(path.size()), path.data());
  // When the buffer is too small the call returns the size needed, including the terminating null;
  // on success it returns the length without it. Hence a result equal to or above the buffer size
  // means trying again.
  if (length >= path.size()) {
    path.resize(length);
    length = ::GetCurrentDirectoryA(length, path.data());
  }
  // Trims the padding to the real length. If the directory grew longer between the two calls, the
  // result is empty rather than cut off.
  path.resize(length < path.size() ? length : 0);
  return path;
}

void ChDir(const std::string& path) {
  if (!::SetCurrentDirectoryA(path.c_str())) {
    throw EInOutError(static_cast<int>(::GetLastError()));
  }
}
