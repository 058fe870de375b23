// The launcher's own rule, so that the tool and the reader's launcher see the same table.
#include "tools/bookpack/package/Signature.h"

#include "BookFormat/CertificateTable.h"

namespace bookpack {

std::optional<Signature> FindSignature(book::TPackageSource& source) {
  const auto table = book::FindCertificateTable(source, source.Size());
  if (!table) return std::nullopt;
  return Signature{table->Offset, table->Size};
}

}  // namespace bookpack
