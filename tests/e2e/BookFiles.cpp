// Files, folders and registry entries that the end-to-end tests make and clean up.
#include "tests/e2e/BookFiles.h"

#include <shlobj.h>

#include <algorithm>
#include <random>
#include <stdexcept>

#include "platform/base/Handles.h"
#include "tests/e2e/Process.h"

namespace e2e {
namespace {

// Gives the tests their view of the disk and the registry: where a book is extracted, what a
// folder holds, whole files read and written, and a file type registered for a time. A test writes
// an executable, runs it and then looks below BookFolder for what the run left. Failures to open,
// read, write or register throw std::runtime_error, while the existence checks answer false.
// Collect fills the list for ListTree depth first, a folder ahead of its contents, and leaves the
// sorting to ListTree.
void Collect(const std::string& folder, const std::string& prefix,
             std::vector<std::string>& names) {
  WIN32_FIND_DATAA found;
  const TFindHandle search(FindFirstFileA((folder + "\\*").c_str(), &found));
  if (!search) return;
  do {
    const std::string name = found.cFileName;
    // A folder's listing includes itself and its parent; following either would recurse without
    // end.
    if (name == "." || name == "..") continue;
    names.push_back(prefix + name);
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      Collect(folder + "\\" + name, prefix + name + "\\", names);
  } while (FindNextFileA(search.Get(), &found));
}

void CheckRegistry(LSTATUS status, const std::string& what) {
  if (status != ERROR_SUCCESS)
    throw std::runtime_error(what + " failed with " + std::to_string(status));
}

void SetDefaultValue(HKEY root, const std::string& key, const std::string& value) {
  TRegistryKey opened;
  CheckRegistry(RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                opened.Receive(), nullptr),
                "creating " + key);
  // A null name means the key's default value. The size of a REG_SZ counts the terminating zero,
  // so "QuivoEndToEnd.qvdress" with its 21 characters is stored as 22 bytes.
  const LSTATUS status =
      RegSetValueExA(opened.Get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>(value.size() + 1));
  CheckRegistry(status, "setting " + key);
}

}  // namespace

std::string CommonAppDataFolder() {
  char path[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path)))
    throw std::runtime_error("no common application data folder");
  return path;
}

// Must match the path the launcher builds for itself, or checks that a book folder is gone would
// pass without proving anything.
std::string BookRootFolder() { return CommonAppDataFolder() + "\\Lumbrix\\SE"; }

// Test fixtures hand the result to RemoveTree, so the id must not be empty: the path would then be
// the root above all books.
std::string BookFolder(const std::string& bookId) { return BookRootFolder() + "\\" + bookId; }

std::string NewBookId() {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::random_device seed;
  std::mt19937_64 random(seed() ^ GetTickCount64() ^ GetCurrentProcessId());
  std::string id(32, '0');
  for (char& c : id) c = kDigits[random() % 16];
  return id;
}

bool FileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit too, so a missing path must be
  // ruled out first or it would count as a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<std::string> ListTree(const std::string& folder) {
  std::vector<std::string> names;
  Collect(folder, "", names);
  // The system lists names in an order that depends on the file system; sorting lets a test
  // compare with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

void RemoveTree(const std::string& folder) {
  if (FolderExists(folder)) testsupport::RemoveTree(folder);
}

Bytes ReadWholeFile(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  // CreateFileA reports failure with INVALID_HANDLE_VALUE, not null, so this is checked before the
  // owner takes the handle.
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
  const TKernelHandle owner(file);
  LARGE_INTEGER size{};
  GetFileSizeEx(file, &size);
  Bytes bytes(static_cast<size_t>(size.QuadPart));
  DWORD read = 0;
  if (!bytes.empty() &&
      (!ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
       read != bytes.size()))
    throw std::runtime_error("cannot read " + path);
  return bytes;
}

void WriteWholeFile(const std::string& path, const Bytes& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create " + path);
  const TKernelHandle owner(file);
  DWORD written = 0;
  if (!bytes.empty() &&
      (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
       written != bytes.size()))
    throw std::runtime_error("cannot write " + path);
}

void PatchInt32(Bytes& file, size_t offset, int32_t value) {
  if (offset + 4 > file.size()) throw std::out_of_range("patch beyond the end of the file");
  book::StoreInt32(file.data() + offset, value);
}

MarkerFileType::MarkerFileType(const std::string& extension)
    : extension_(extension), progId_("QuivoEndToEnd" + extension) {
  char system[MAX_PATH] = {};
  GetSystemDirectoryA(system, MAX_PATH);
  // cmd's echo with a redirection writes the marker; %1 is the file the shell opens.
  std::string command = system;
  // This quote is closed after cmd.exe below, giving "C:\Windows\system32\cmd.exe" /c echo
  // opened>"%1.opened". No space stands before the >, as echo would write it into the marker.
  command.insert(0, 1, '"');
  command.append("\\cmd.exe\" /c echo opened>\"%1.opened\"");
  // The user's classes come first; the machine's are written only if the extension cannot then be
  // opened through HKEY_CLASSES_ROOT.
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    SetDefaultValue(root, "Software\\Classes\\" + extension_, progId_);
    SetDefaultValue(root, "Software\\Classes\\" + progId_ + "\\shell\\open\\command", command);
    // Windows merges the user's classes into HKEY_CLASSES_ROOT; Wine reads the machine's
    // alone, where a test may write.
    TRegistryKey merged;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, extension_.c_str(), 0, KEY_READ, merged.Receive()) ==
        ERROR_SUCCESS)
      break;
  }
  // Tell the shell that associations changed, as an installer would.
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

// Both roots are cleared whichever was written, and results are ignored because the keys may be
// absent. The extension's whole key goes, so it must be one that nothing else on the machine uses.
MarkerFileType::~MarkerFileType() {
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    RegDeleteTreeA(root, ("Software\\Classes\\" + extension_).c_str());
    RegDeleteTreeA(root, ("Software\\Classes\\" + progId_).c_str());
  }
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

}  // namespace e2e
