// Opening a stream by a name and an open mode. Apart from the rest of the stream, so that a
// program that opens files only through the static makers (the launcher does) carries none of it.
#include "platform/base/Exceptions.h"
#include "platform/files/FileStream.h"

namespace {

DWORD AccessFor(uint16_t mode) {
  switch (mode & 0x3) {
    case fmOpenWrite:
      return GENERIC_WRITE;
    case fmOpenReadWrite:
      return GENERIC_READ | GENERIC_WRITE;
    default:
      return GENERIC_READ;
  }
}

DWORD SharingFor(uint16_t mode) {
  switch (mode & 0xF0) {
    case fmShareDenyWrite:
      return FILE_SHARE_READ;
    case fmShareDenyRead:
      return FILE_SHARE_WRITE;
    case fmShareDenyNone:
      return FILE_SHARE_READ | FILE_SHARE_WRITE;
    default:
      return 0;  // compatibility mode and fmShareExclusive share nothing
  }
}

}  // namespace

TFileStream::TFileStream(const std::string& fileName, uint16_t mode, TAccessPattern pattern)
    : FFileName(fileName) {
  const DWORD flags = FILE_ATTRIBUTE_NORMAL |
                      (pattern == TAccessPattern::apSequential ? FILE_FLAG_SEQUENTIAL_SCAN : 0);
  if (mode == fmCreate) {
    FHandle = TKernelHandle(::CreateFileA(fileName.c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                          nullptr, CREATE_ALWAYS, flags, nullptr));
    if (!FHandle.Valid()) RaiseCreateError(fileName);
  } else {
    FHandle = TKernelHandle(::CreateFileA(fileName.c_str(), AccessFor(mode), SharingFor(mode),
                                          nullptr, OPEN_EXISTING, flags, nullptr));
    if (!FHandle.Valid()) throw EFOpenError(Format("Cannot open file %s", fileName.c_str()));
  }
}
