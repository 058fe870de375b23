// An Authenticode signature behind a book, found by the launcher's own rule.
#pragma once

#include <cstdint>
#include <optional>

#include "BookFormat/PackageReader.h"

namespace bookpack {

// An Authenticode signature: the certificate table that signing appends behind the package.
struct Signature {
  int64_t offset = 0;  // where the certificate table begins
  int64_t size = 0;    // its length, as the PE header gives it
};
std::optional<Signature> FindSignature(book::TPackageSource& source);

}  // namespace bookpack
