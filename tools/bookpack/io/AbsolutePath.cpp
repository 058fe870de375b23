// Paths are compared component by component, so "book-2" does not lie within "book".
#include "tools/bookpack/io/AbsolutePath.h"

#include <algorithm>
#include <system_error>

namespace bookpack {

namespace fs = std::filesystem;

fs::path Absolute(const fs::path& path) {
  std::error_code error;
  fs::path out = fs::weakly_canonical(fs::absolute(path, error), error);
  return error ? fs::absolute(path).lexically_normal() : out;
}

bool IsWithin(const fs::path& inner, fs::path outer) {
  if (!outer.has_filename()) outer = outer.parent_path();
  return std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first == outer.end();
}

}  // namespace bookpack
