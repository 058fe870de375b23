// The PE headers of a Windows executable, read by offset from the published layout rather
// than through the Windows headers, so that the Linux tool reads them the same way as the
// Windows one: the machine, the kind of program, and where signing writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "BookFormat/PackageReader.h"

namespace bookpack {

inline constexpr uint16_t kMachineI386 = 0x014C;
inline constexpr uint16_t kMachineAmd64 = 0x8664;

struct PeImage {
  uint16_t machine = 0;
  bool dll = false;
  uint16_t subsystem = 0;
  int64_t checksumOffset = 0;       // file offset of the optional header's CheckSum
  int64_t securityEntryOffset = 0;  // file offset of the certificate table's directory entry
  uint32_t certificateOffset = 0;   // the certificate table (the signature), 0 when unsigned
  uint32_t certificateSize = 0;
  std::optional<std::string> version;  // the version resource's file version, "1.0.0.0"
};

// The PE headers of the file at the start of source; nullopt with why set when the file
// is not a Windows executable. imageEnd bounds the search for the version resource (the
// launcher part of a book ends where its package begins).
std::optional<PeImage> ReadPeImage(book::TPackageSource& source, std::string& why,
                                   int64_t imageEnd);

// "32-bit" for i386, "64-bit" for x64, the number otherwise.
std::string MachineName(uint16_t machine);

}  // namespace bookpack
