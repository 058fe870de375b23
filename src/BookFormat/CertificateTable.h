// Where a signed Windows executable keeps its Authenticode signature: the certificate table
// named by the PE security directory, which signing appends behind everything else, a book's
// package included. Read by offset from the published layout, with no Windows header, so the
// launcher and the publishers' tool on both systems find the same table.
#pragma once

#include <cstdint>
#include <optional>

#include "BookFormat/PackageSource.h"

namespace book {

// Signing pads the file to a multiple of eight bytes before it appends the table.
inline constexpr int32_t kMaxSignaturePadding = 7;

struct TCertificateTable {
  int64_t Offset = 0;  // a file offset, unlike the other directories' addresses
  int64_t Size = 0;
};

// The table the file's own headers name, when it lies wholly inside the file; nothing for a
// file that is no PE image or is not signed.
std::optional<TCertificateTable> FindCertificateTable(TPackageSource& source, int64_t fileSize);

}  // namespace book
