// File streams over CreateFileA (CreateFileW for a name in UTF-16), ReadFile and WriteFile,
// with a cached file position.
#include "platform/files/FileStream.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "platform/base/Exceptions.h"
#include "platform/base/WideText.h"

void TFileStream::RaiseCreateError(const std::string& fileName) {
  throw EFCreateError(Format("Cannot create file %s", fileName.c_str()));
}

std::unique_ptr<TFileStream> TFileStream::Opened(const std::string& fileName, DWORD access,
                                                 DWORD sharing, DWORD disposition) {
  TKernelHandle handle(::CreateFileA(fileName.c_str(), access, sharing, nullptr, disposition,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.Valid()) return nullptr;
  return std::make_unique<TFileStream>(TOpenedHandle(), fileName, std::move(handle));
}

std::unique_ptr<TFileStream> TFileStream::OpenSequential(const std::wstring& fileName) {
  TKernelHandle handle(::CreateFileW(fileName.c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  std::string shown = Utf8From(fileName);
  if (!handle.Valid()) throw EFOpenError(Format("Cannot open file %s", shown.c_str()));
  return std::make_unique<TFileStream>(TOpenedHandle(), std::move(shown), std::move(handle));
}

std::unique_ptr<TFileStream> TFileStream::CreateNew(const std::string& fileName) {
  auto stream = Opened(fileName, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
  if (!stream) {
    // Read right after the failed open, before another system call can replace the code. An
    // existing name is an expected answer and returns null; other errors throw.
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) RaiseCreateError(fileName);
  }
  return stream;
}

std::unique_ptr<TFileStream> TFileStream::CreateUnlessInUse(const std::string& fileName) {
  auto stream = Opened(fileName, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
  if (!stream && ::GetLastError() != ERROR_SHARING_VIOLATION) RaiseCreateError(fileName);
  return stream;
}

int64_t TFileStream::ExactSize() const {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(FHandle.Get(), &size)) return -1;
  return size.QuadPart;
}

int32_t TFileStream::Size() const {
  // A file of 3 GiB reports INT32_MAX, and the -1 of a failed size query passes through unchanged.
  return static_cast<int32_t>(std::min<int64_t>(ExactSize(), INT32_MAX));
}

int32_t TFileStream::Seek(int32_t offset, TSeekOrigin origin) {
  // Worked out in 64 bits so that adding the offset cannot wrap. In a file of 100 bytes, an offset
  // of -10 from the end gives 90.
  int64_t target = offset;
  if (origin == TSeekOrigin::soCurrent) target += FPosition;
  if (origin == TSeekOrigin::soEnd) target += ExactSize();
  if (target == FPosition) return FPosition;
  // Targets beyond the signed 32-bit range are refused before the system is asked, so FPosition
  // and the real file pointer stay in step.
  if (target < 0 || target > INT32_MAX) return -1;
  LARGE_INTEGER distance{};
  distance.QuadPart = target;
  if (!::SetFilePointerEx(FHandle.Get(), distance, nullptr, FILE_BEGIN)) return -1;
  FPosition = static_cast<int32_t>(target);
  return FPosition;
}

int32_t TFileStream::Read(void* buffer, int32_t count) {
  if (count <= 0) return 0;
  DWORD done = 0;
  // A failed read returns 0 just as the end of the file does, and ReadBuffer turns either into
  // EReadError.
  if (!::ReadFile(FHandle.Get(), buffer, static_cast<DWORD>(count), &done, nullptr)) return 0;
  FPosition += static_cast<int32_t>(done);
  return static_cast<int32_t>(done);
}

int32_t TFileStream::Write(const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  DWORD done = 0;
  if (!::WriteFile(FHandle.Get(), buffer, static_cast<DWORD>(count), &done, nullptr)) return 0;
  FPosition += static_cast<int32_t>(done);
  return static_cast<int32_t>(done);
}

void TFileStream::ReadBuffer(void* buffer, int32_t count) {
  auto* bytes = static_cast<char*>(buffer);
  // A pipe or a share may hand the bytes over in pieces; only a read of nothing is the end.
  int32_t done = 0;
  while (done < count) {
    const int32_t n = Read(bytes + done, count - done);
    if (n == 0) throw EReadError("Stream read error");
    done += n;
  }
}

void TFileStream::WriteBuffer(const void* buffer, int32_t count) {
  const auto* bytes = static_cast<const char*>(buffer);
  int32_t done = 0;
  while (done < count) {
    const int32_t n = Write(bytes + done, count - done);
    // Treating a write of nothing as an error also keeps the loop from running forever. Bytes
    // written by earlier rounds stay in the file.
    if (n == 0) throw EWriteError("Stream write error");
    done += n;
  }
}

int32_t TFileStream::CopyFrom(TFileStream& source, int32_t count) {
  if (count <= 0) return 0;
  const int32_t bufferSize = std::min(count, kCopyBufferSize);
  std::unique_ptr<char[]> buffer;
  try {
    // The bytes start uninitialised, which is enough because ReadBuffer fills a whole chunk before
    // WriteBuffer sends it.
    buffer = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(bufferSize));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory("Out of memory");
  }
  int32_t left = count;
  while (left > 0) {
    // A count of 600 KiB moves as 256, 256 and 88 KiB. If a step throws, the chunks already copied
    // remain and both streams have moved on.
    const int32_t chunk = std::min(left, bufferSize);
    source.ReadBuffer(buffer.get(), chunk);
    WriteBuffer(buffer.get(), chunk);
    left -= chunk;
  }
  return count;
}

bool TFileStream::SameAs(TFileStream& source, int32_t count) {
  // A different remaining length settles the answer without reading, leaving both positions alone.
  // After a comparison the streams stand past the last chunk read, even when the result is false,
  // so a caller that wants to copy next must seek back.
  if (count < 0 || ExactSize() - FPosition != count) return false;
  // Met only when a file is in use, so small steps on the stack do; no allocation can fail.
  constexpr int32_t kStep = 2048;
  char theirs[kStep];
  char ours[kStep];
  for (int32_t left = count; left > 0;) {
    const int32_t chunk = std::min(left, kStep);
    source.ReadBuffer(theirs, chunk);
    ReadBuffer(ours, chunk);
    if (std::memcmp(theirs, ours, static_cast<size_t>(chunk)) != 0) return false;
    left -= chunk;
  }
  return true;
}
