// A file as a stream of bytes over one Win32 handle: the package file the launcher reads and the
// files it extracts. Positions and sizes are signed 32-bit numbers, as the package format uses.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/base/Handles.h"

// Open modes. fmCreate creates or replaces a file for reading and writing, not shared; every
// other value opens an existing file, combining one access mode with one sharing mode.
enum : uint16_t {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmShareExclusive = 0x0010,
  fmShareDenyWrite = 0x0020,
  fmShareDenyRead = 0x0030,
  fmShareDenyNone = 0x0040,
  fmCreate = 0xFFFF,
};

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// How a stream will be read, so that the system can read ahead of a reader going front to back.
enum class TAccessPattern { apRandom, apSequential };

class TFileStream {
 public:
  // Raises EFOpenError "Cannot open file %s" or, for fmCreate, EFCreateError "Cannot create
  // file %s", with the path.
  TFileStream(const std::string& fileName, uint16_t mode,
              TAccessPattern pattern = TAccessPattern::apRandom);
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  // Creates fileName for reading and writing, not shared, only when nothing of that name
  // exists; returns nothing when something does. A junction or symbolic link of that name is
  // never followed. Other failures raise EFCreateError "Cannot create file %s". Unlike
  // fmCreate it never truncates, and a truncated file makes some file systems (ext4 under
  // Wine) push all its new data out to the disk while the handle is closed.
  static std::unique_ptr<TFileStream> CreateNew(const std::string& fileName);
  // Creates or replaces fileName as fmCreate does, but returns nothing when the file exists and
  // another program has it open in a way that forbids replacing it (a sharing violation). Other
  // failures raise EFCreateError "Cannot create file %s".
  static std::unique_ptr<TFileStream> CreateUnlessInUse(const std::string& fileName);
  // Opens an existing file for reading front to back, shared with every reader and writer, by
  // its name in UTF-16, so that a name outside the ANSI code page opens too (and one longer
  // than MAX_PATH, given with the "\\?\" prefix). Raises EFOpenError "Cannot open file %s"
  // with the name in UTF-8, which is also the stream's FileName.
  static std::unique_ptr<TFileStream> OpenSequential(const std::wstring& fileName);
  // Opens an existing file for reading whatever other programs do with it meanwhile; nothing
  // when it cannot be opened.
  static std::unique_ptr<TFileStream> OpenInUse(const std::string& fileName) {
    return Opened(fileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  OPEN_EXISTING);
  }

  const std::string& FileName() const { return FFileName; }
  HANDLE Handle() const { return FHandle.Get(); }

  // The size as the package format counts it; a file beyond 2 GiB reports INT32_MAX, and
  // ExactSize tells such files apart.
  int32_t Size() const;
  int64_t ExactSize() const;

  int32_t Position() const { return FPosition; }
  // Moves the file pointer; returns the new position, or -1 when the system refuses the move
  // (the position then stays where it was).
  int32_t Seek(int32_t offset, TSeekOrigin origin);
  void SetPosition(int32_t position) { Seek(position, TSeekOrigin::soBeginning); }

  // Up to count bytes; returns how many were read (0 at the end of the file or on failure).
  int32_t Read(void* buffer, int32_t count);
  // Up to count bytes; returns how many were written.
  int32_t Write(const void* buffer, int32_t count);
  // Exactly count bytes, or EReadError "Stream read error" / EWriteError "Stream write error".
  void ReadBuffer(void* buffer, int32_t count);
  void WriteBuffer(const void* buffer, int32_t count);

  // Copies exactly count bytes from the source's current position to this stream's position,
  // through one buffer of at most kCopyBufferSize bytes, so that memory stays flat whatever the
  // count. A source that ends early raises EReadError, a short write EWriteError.
  int32_t CopyFrom(TFileStream& source, int32_t count);
  // 256 KiB: a large file costs four reads and four writes per MiB, each a trip through the
  // system's file layer, while the buffer stays small beside the process's own working set.
  static constexpr int32_t kCopyBufferSize = 256 * 1024;
  // Whether this stream, from its position to its end, holds exactly the next count bytes of
  // the source. Reads both in small steps, the source as exactly as CopyFrom does (EReadError
  // when it ends early), and stops at the first difference.
  bool SameAs(TFileStream& source, int32_t count);

 private:
  // Only the static makers can name this, so only they hand an open handle to a stream.
  struct TOpenedHandle {
    explicit TOpenedHandle() = default;
  };
  // EFCreateError "Cannot create file %s" with the name.
  [[noreturn]] static void RaiseCreateError(const std::string& fileName);
  // The stream over CreateFileA's handle, or nothing with the system's error code left for
  // GetLastError.
  static std::unique_ptr<TFileStream> Opened(const std::string& fileName, DWORD access,
                                             DWORD sharing, DWORD disposition);

 public:
  TFileStream(TOpenedHandle, std::string fileName, TKernelHandle handle)
      : FFileName(std::move(fileName)), FHandle(std::move(handle)) {}

 private:
  std::string FFileName;
  TKernelHandle FHandle;
  // The system's file pointer, kept here so that moving to where the stream already stands
  // costs no system call: the extractor's reads mostly continue where the last one ended.
  int32_t FPosition = 0;
};
