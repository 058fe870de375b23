// The steps on Windows: each name is opened relative to an open folder's handle (the system's
// NtCreateFile of ntdll with a root directory, as the Win32 functions have no such form) without
// following a reparse point, and what is checked is the very handle that is then written or
// deleted, so a link or folder swapped in meanwhile cannot redirect it.
#include <windows.h>
#include <winternl.h>

#include <system_error>

#include "tools/bookpack/io/ContainedFile.h"
#include "tools/bookpack/io/Refusal.h"

namespace bookpack {

OpenNode::~OpenNode() {
  if (Valid()) CloseHandle(reinterpret_cast<HANDLE>(native_));
}

namespace contained {
namespace {

constexpr NTSTATUS kNameCollision = static_cast<NTSTATUS>(0xC0000035);

HANDLE Native(const OpenNode& node) { return reinterpret_cast<HANDLE>(node.Native()); }

std::string Message(DWORD error) { return std::system_category().message(static_cast<int>(error)); }
std::string StatusMessage(NTSTATUS status) { return Message(RtlNtStatusToDosError(status)); }

// Entry names are bytes in the reader's ANSI code page, which is how the launcher's
// single-byte file functions read them; converted the same way here, not byte by byte. Those
// functions drop a name's trailing dots and spaces, which the system's own call keeps.
std::wstring Wide(const std::string& name, const std::string& shown) {
  std::wstring out;
  if (!name.empty()) {
    const int length =
        MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
    out.resize(static_cast<size_t>(length));
    MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), out.data(), length);
  }
  while (!out.empty() && (out.back() == L'.' || out.back() == L' ')) out.pop_back();
  if (out.empty())
    throw Refusal("refused to write " + shown +
                  ": a name of dots and spaces alone, which Windows drops");
  return out;
}

struct Opened {
  NTSTATUS status;
  OpenNode node;
  bool created;
};

Opened OpenRelative(const OpenNode& parent, const std::wstring& name, ACCESS_MASK access,
                    ULONG share, ULONG disposition, ULONG options) {
  UNICODE_STRING text;
  text.Buffer = const_cast<PWSTR>(name.c_str());
  text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  text.MaximumLength = text.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, Native(parent), nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE handle = nullptr;
  const NTSTATUS status =
      NtCreateFile(&handle, access | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &attributes, &io, nullptr,
                   FILE_ATTRIBUTE_NORMAL, share, disposition,
                   options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT, nullptr, 0);
  if (!NT_SUCCESS(status)) return {status, OpenNode(), false};
  return {status, OpenNode(reinterpret_cast<intptr_t>(handle)), io.Information == FILE_CREATED};
}

BY_HANDLE_FILE_INFORMATION Information(const OpenNode& node, const std::string& shown) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(Native(node), &info)) {
    throw Refusal("cannot read " + shown + ": " + Message(GetLastError()));
  }
  return info;
}

NodeId IdOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber,
          (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

bool SameAs(const OpenNode& node, NodeId id) {
  BY_HANDLE_FILE_INFORMATION info{};
  return GetFileInformationByHandle(Native(node), &info) && IdOf(info) == id;
}

constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr ACCESS_MASK kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE;

// An existing name is opened to be looked at, not written: a reparse point, a folder or
// anything but a file on a disk is refused; the file that was looked at is opened again
// for writing through its own handle, so it is the one written.
Step ReplaceExisting(const OpenNode& parent, const std::wstring& name, const std::string& shown) {
  Opened looked = OpenRelative(parent, name, 0, kShareAll, FILE_OPEN, 0);
  if (!NT_SUCCESS(looked.status)) {
    throw Refusal("cannot create " + shown + ": " + StatusMessage(looked.status));
  }
  const BY_HANDLE_FILE_INFORMATION info = Information(looked.node, shown);
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    throw Refusal("refused to write " + shown + ": a symbolic link or other reparse point");
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    throw Refusal("refused to write " + shown + ": not a regular file but a folder");
  }
  if (GetFileType(Native(looked.node)) != FILE_TYPE_DISK) {
    throw Refusal("refused to write " + shown + ": not a regular file but a device");
  }
  const HANDLE file =
      ReOpenFile(Native(looked.node), GENERIC_WRITE, 0, FILE_FLAG_OPEN_REPARSE_POINT);
  if (file == INVALID_HANDLE_VALUE) {
    throw Refusal("cannot create " + shown + ": " + Message(GetLastError()));
  }
  OpenNode node(reinterpret_cast<intptr_t>(file));
  if (!SetEndOfFile(file)) throw Refusal("cannot empty " + shown + ": " + Message(GetLastError()));
  return {std::move(node), IdOf(info), false, name};
}

}  // namespace

Step OpenFolderPath(const std::filesystem::path& path, const std::string& shown) {
  // Shared for reading and writing, not for deleting: the target cannot be renamed away while
  // the run holds it.
  const HANDLE folder =
      CreateFileW(path.c_str(), kFolderAccess | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) {
    throw Refusal("cannot open " + shown + ": " + Message(GetLastError()));
  }
  OpenNode node(reinterpret_cast<intptr_t>(folder));
  const BY_HANDLE_FILE_INFORMATION info = Information(node, shown);
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    throw Refusal(shown + " is not a folder");
  }
  return {std::move(node), IdOf(info), false, {}};
}

bool IsEmptyFolder(const OpenNode& folder, const std::string& shown) {
  alignas(8) unsigned char buffer[4096];
  FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
  while (GetFileInformationByHandleEx(Native(folder), kind, buffer, sizeof buffer)) {
    kind = FileIdBothDirectoryInfo;
    for (const unsigned char* at = buffer;;) {
      const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
      const std::wstring_view name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") return false;
      if (entry->NextEntryOffset == 0) break;
      at += entry->NextEntryOffset;
    }
  }
  if (GetLastError() != ERROR_NO_MORE_FILES) {
    throw Refusal("cannot list " + shown + ": " + Message(GetLastError()));
  }
  return true;
}

Step EnterFolder(const OpenNode& parent, const std::string& name, const std::string& shown) {
  return EnterFolder(parent, std::filesystem::path(Wide(name, shown)), shown);
}

Step EnterFolder(const OpenNode& parent, const std::filesystem::path& name,
                 const std::string& shown) {
  Opened folder = OpenRelative(parent, name.wstring(), kFolderAccess, kShareAll, FILE_OPEN_IF,
                               FILE_DIRECTORY_FILE);
  if (!NT_SUCCESS(folder.status)) {
    throw Refusal("refused to enter " + shown + ": a link or not a folder (" +
                  StatusMessage(folder.status) + ")");
  }
  const BY_HANDLE_FILE_INFORMATION info = Information(folder.node, shown);
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    throw Refusal("refused to enter " + shown + ": a link or not a folder");
  }
  return {std::move(folder.node), IdOf(info), folder.created, name};
}

Step MakeFile(const OpenNode& parent, const std::string& name, const std::string& shown) {
  const std::wstring wide = Wide(name, shown);
  // Created exclusively first, so that the file is known to be ours to take away again.
  Opened file = OpenRelative(parent, wide, GENERIC_WRITE, 0, FILE_CREATE, FILE_NON_DIRECTORY_FILE);
  if (file.status == kNameCollision) return ReplaceExisting(parent, wide, shown);
  if (!NT_SUCCESS(file.status)) {
    throw Refusal("cannot create " + shown + ": " + StatusMessage(file.status));
  }
  const NodeId id = IdOf(Information(file.node, shown));
  return {std::move(file.node), id, true, wide};
}

bool ReopenFolder(const OpenNode& parent, const std::filesystem::path& name, NodeId id,
                  OpenNode& out) {
  Opened folder = OpenRelative(parent, name.wstring(), kFolderAccess, kShareAll, FILE_OPEN,
                               FILE_DIRECTORY_FILE);
  if (!NT_SUCCESS(folder.status) || !SameAs(folder.node, id)) return false;
  out = std::move(folder.node);
  return true;
}

bool RemoveIfSame(const OpenNode& parent, const std::filesystem::path& name, NodeId id,
                  bool folder) {
  Opened node = OpenRelative(parent, name.wstring(), DELETE, kShareAll, FILE_OPEN,
                             folder ? FILE_DIRECTORY_FILE : FILE_NON_DIRECTORY_FILE);
  if (!NT_SUCCESS(node.status) || !SameAs(node.node, id)) return false;
  FILE_DISPOSITION_INFO disposition{TRUE};
  return SetFileInformationByHandle(Native(node.node), FileDispositionInfo, &disposition,
                                    sizeof disposition);
}

void WriteAll(const OpenNode& file, std::span<const unsigned char> bytes,
              const std::string& shown) {
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
    if (!WriteFile(Native(file), bytes.data() + done, chunk, &written, nullptr) || written == 0) {
      throw Refusal("cannot write " + shown + ": " + Message(GetLastError()));
    }
    done += written;
  }
}

}  // namespace contained
}  // namespace bookpack
