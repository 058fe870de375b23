// Name rules and little-endian helpers of the book package layout.
#include "BookFormat/BookFormat.h"

#include <cstring>

namespace book {

// Judges stored names by their text alone and moves 32-bit words in and out of raw bytes.
// FixedText cuts a name at its first zero, so the rules see only what stands before it.
std::string FixedText(const char* field, size_t size) {
  const void* zero = std::memchr(field, 0, size);
  return std::string(field, zero ? static_cast<const char*>(zero) - field : size);
}

bool HasParentComponent(std::string_view name) {
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

bool StaysBelowBookFolder(std::string_view name) {
  if (name.find(':') != std::string_view::npos) return false;
  if (!name.empty() && (name.front() == '\\' || name.front() == '/')) return false;
  // Nothing is resolved: "a\..\b" is refused although it would stay inside, while "..." passes.
  return !HasParentComponent(name);
}

bool IsPlainFolderName(std::string_view name) {
  // Windows drops a name's trailing dots and spaces, so "...", " " or ". " would name the book
  // root itself, whose whole tree the removal of a book folder would then delete; "abc." would
  // share the folder of "abc". The ids packages carry are hexadecimal, so nothing real ends so.
  return !name.empty() && name.find_first_of("\\/:") == std::string_view::npos &&
         name.back() != '.' && name.back() != ' ';
}

// Copied rather than dereferenced, because words in a package may lie at any alignment.
int32_t LoadInt32(const void* bytes) {
  int32_t value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

void StoreInt32(void* bytes, int32_t value) { std::memcpy(bytes, &value, sizeof value); }

}  // namespace book
