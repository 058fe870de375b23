// The owner of what the system hands out for an open folder or file: a descriptor on POSIX, a
// handle on Windows. Each platform's contained-file steps, built on that platform only, close
// it; the POSIX walk and read-ahead hold their descriptors in it too.
#pragma once

#include <cstdint>
#include <utility>

namespace bookpack {

class OpenNode {
 public:
  OpenNode() = default;
  explicit OpenNode(intptr_t native) : native_(native) {}
  ~OpenNode();
  OpenNode(OpenNode&& other) noexcept : native_(other.native_) { other.native_ = kNone; }
  OpenNode& operator=(OpenNode&& other) noexcept {
    std::swap(native_, other.native_);
    return *this;
  }
  intptr_t Native() const { return native_; }
  bool Valid() const { return native_ != kNone; }

 private:
  static constexpr intptr_t kNone = -1;
  intptr_t native_ = kNone;
};

#ifndef _WIN32
// The descriptor a node holds on POSIX, -1 for none.
inline int Fd(const OpenNode& node) { return static_cast<int>(node.Native()); }
#endif

}  // namespace bookpack
