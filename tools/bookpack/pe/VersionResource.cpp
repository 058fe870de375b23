// Every block of the resource is a node: its length, its value's length, its type (1: text),
// a zero-terminated UTF-16 key, padding to 4 bytes, the value, padding, then child nodes.
#include "tools/bookpack/pe/VersionResource.h"

#include <algorithm>
#include <charconv>

#include "tools/bookpack/pe/LittleEndian.h"

namespace bookpack {
namespace {

constexpr uint32_t kFixedSignature = 0xFEEF04BD;
constexpr size_t kFixedSize = 52;

void Align4(Bytes& b) {
  while (b.size() % 4) b.push_back(0);
}
size_t Aligned4(size_t at) { return (at + 3) & ~size_t{3}; }

struct Node {
  size_t start = 0, end = 0;  // the node within the resource
  uint32_t valueLength = 0;
  uint32_t type = 0;
  std::u16string key;
  size_t value = 0;       // where the value begins
  size_t valueBytes = 0;  // how many of the node's bytes it takes
  size_t children = 0;    // where the first child begins
};

// A node within [at, limit): its length, key and value never reach past it, so nothing read
// through a node lies outside the resource. The length is a 16-bit field, so no node, and
// no resource read, is larger than 64 KiB.
std::optional<Node> ReadNode(const Bytes& b, size_t at, size_t limit, std::string& why) {
  const auto damaged = [&](const char* what) {
    why = "has a version resource whose block at byte " + std::to_string(at) + " " + what;
    return std::nullopt;
  };
  if (at + 6 > limit) return damaged("is cut short");
  Node node;
  node.start = at;
  node.end = at + Get16(b, at);
  node.valueLength = Get16(b, at + 2);
  node.type = Get16(b, at + 4);
  if (node.end > limit || node.end < at + 6) return damaged("has a length that leaves its parent");
  size_t p = at + 6;
  for (;; p += 2) {
    if (p + 2 > node.end) return damaged("has a key without its terminator");
    const auto c = static_cast<char16_t>(Get16(b, p));
    if (c == 0) break;
    node.key.push_back(c);
  }
  node.value = std::min(Aligned4(p + 2), node.end);
  const size_t declared = node.type == 1 ? node.valueLength * size_t{2} : node.valueLength;
  // Texts are read up to their terminator, whatever unit their length was counted in, and
  // never past their node; other values must fit.
  if (node.type != 1 && declared > node.end - node.value)
    return damaged("has a value that runs past its end");
  node.valueBytes = std::min(declared, node.end - node.value);
  node.children = Aligned4(node.value + node.valueBytes);
  return node;
}

// The nodes below parent, in order.
std::optional<std::vector<Node>> Children(const Bytes& b, const Node& parent, std::string& why) {
  std::vector<Node> out;
  for (size_t at = parent.children; at + 6 <= parent.end;) {
    auto child = ReadNode(b, at, parent.end, why);
    if (!child) return std::nullopt;
    at = Aligned4(child->end);
    out.push_back(std::move(*child));
  }
  return out;
}

// Writes one node; children() appends the child nodes. Returns false when the node's
// length does not fit its 16-bit field.
template <typename Fill>
bool WriteNode(Bytes& out, const std::u16string& key, uint32_t type, const Bytes& value,
               uint32_t valueLength, Fill children) {
  Align4(out);
  const size_t start = out.size();
  Put16(out, 0);
  Put16(out, valueLength);
  Put16(out, type);
  for (char16_t c : key) Put16(out, c);
  Put16(out, 0);
  Align4(out);
  out.insert(out.end(), value.begin(), value.end());
  if (!children(out)) return false;
  const size_t length = out.size() - start;
  if (length > 0xFFFF || valueLength > 0xFFFF) return false;
  Set16(out, start, static_cast<uint32_t>(length));
  return true;
}

std::u16string Ascii(const char* text) {
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

std::u16string Hex4(uint32_t v) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::u16string out;
  for (int shift = 12; shift >= 0; shift -= 4)
    out.push_back(static_cast<char16_t>(kDigits[(v >> shift) & 15]));
  return out;
}

}  // namespace

void VersionInfo::SetText(const std::u16string& key, const std::u16string& value) {
  for (auto& [k, v] : texts) {
    if (k == key) {
      v = value;
      return;
    }
  }
  texts.emplace_back(key, value);
}

const std::u16string* VersionInfo::Text(const std::u16string& key) const {
  for (const auto& [k, v] : texts) {
    if (k == key) return &v;
  }
  return nullptr;
}

std::optional<VersionInfo> ParseVersionResource(const Bytes& resource, std::string& why) {
  const auto root = ReadNode(resource, 0, resource.size(), why);
  if (!root) return std::nullopt;
  if (root->key != Ascii("VS_VERSION_INFO") || root->valueBytes < kFixedSize ||
      Get32(resource, root->value) != kFixedSignature) {
    why = "has a version resource without its VS_VERSION_INFO block of version numbers";
    return std::nullopt;
  }
  VersionInfo info;
  const size_t f = root->value;
  const uint32_t numbers[4] = {Get32(resource, f + 8), Get32(resource, f + 12),
                               Get32(resource, f + 16), Get32(resource, f + 20)};
  info.fileVersion = {static_cast<uint16_t>(numbers[0] >> 16), static_cast<uint16_t>(numbers[0]),
                      static_cast<uint16_t>(numbers[1] >> 16), static_cast<uint16_t>(numbers[1])};
  info.productVersion = {static_cast<uint16_t>(numbers[2] >> 16), static_cast<uint16_t>(numbers[2]),
                         static_cast<uint16_t>(numbers[3] >> 16),
                         static_cast<uint16_t>(numbers[3])};
  for (size_t i = 0; i < info.fixedRest.size(); ++i)
    info.fixedRest[i] = Get32(resource, f + 24 + 4 * i);
  const auto blocks = Children(resource, *root, why);
  if (!blocks) return std::nullopt;
  bool tableRead = false;
  for (const Node& block : *blocks) {
    const auto inner = Children(resource, block, why);
    if (!inner) return std::nullopt;
    if (block.key == Ascii("StringFileInfo") && !inner->empty() && !tableRead) {
      const Node& table = inner->front();
      if (table.key.size() == 8) {
        const std::string code(table.key.begin(), table.key.end());
        unsigned value = 0;
        if (std::from_chars(code.data(), code.data() + 8, value, 16).ec == std::errc()) {
          info.language = static_cast<uint16_t>(value >> 16);
          info.codePage = static_cast<uint16_t>(value);
        }
      }
      const auto strings = Children(resource, table, why);
      if (!strings) return std::nullopt;
      for (const Node& s : *strings) {
        std::u16string value;
        for (size_t p = s.value; p + 2 <= s.end; p += 2) {
          const auto c = static_cast<char16_t>(Get16(resource, p));
          if (c == 0) break;
          value.push_back(c);
        }
        info.texts.emplace_back(s.key, value);
      }
      tableRead = true;
    }
  }
  return info;
}

std::optional<Bytes> BuildVersionResource(const VersionInfo& info) {
  Bytes fixed;
  Put32(fixed, kFixedSignature);
  Put32(fixed, 0x00010000);
  Put32(fixed, (uint32_t{info.fileVersion[0]} << 16) | info.fileVersion[1]);
  Put32(fixed, (uint32_t{info.fileVersion[2]} << 16) | info.fileVersion[3]);
  Put32(fixed, (uint32_t{info.productVersion[0]} << 16) | info.productVersion[1]);
  Put32(fixed, (uint32_t{info.productVersion[2]} << 16) | info.productVersion[3]);
  for (uint32_t v : info.fixedRest) Put32(fixed, v);
  Put32(fixed, 0);  // file date, high
  Put32(fixed, 0);  // file date, low
  Bytes translation;
  Put16(translation, info.language);
  Put16(translation, info.codePage);

  Bytes out;
  const auto none = [](Bytes&) { return true; };
  const bool fits = WriteNode(out, Ascii("VS_VERSION_INFO"), 0, fixed, kFixedSize, [&](Bytes& o) {
    return WriteNode(o, Ascii("StringFileInfo"), 1, {}, 0,
                     [&](Bytes& o2) {
                       return WriteNode(
                           o2, Hex4(info.language) + Hex4(info.codePage), 1, {}, 0, [&](Bytes& o3) {
                             for (const auto& [key, value] : info.texts) {
                               Bytes text;
                               for (char16_t c : value) Put16(text, c);
                               Put16(text, 0);
                               if (!WriteNode(o3, key, 1, text,
                                              static_cast<uint32_t>(value.size() + 1), none))
                                 return false;
                             }
                             return true;
                           });
                     }) &&
           WriteNode(o, Ascii("VarFileInfo"), 1, {}, 0, [&](Bytes& o2) {
             return WriteNode(o2, Ascii("Translation"), 0, translation, 4, none);
           });
  });
  if (!fits) return std::nullopt;
  return out;
}

std::optional<std::array<uint16_t, 4>> ParseVersionNumber(const std::string& text) {
  std::array<uint16_t, 4> parts{};
  size_t count = 0;
  const char* p = text.data();
  const char* end = text.data() + text.size();
  while (true) {
    if (count == 4 || p == end || *p < '0' || *p > '9') return std::nullopt;
    unsigned value = 0;
    const auto [next, error] = std::from_chars(p, end, value);
    if (error != std::errc() || value > 0xFFFF || next - p > 5) return std::nullopt;
    parts[count++] = static_cast<uint16_t>(value);
    p = next;
    if (p == end) break;
    if (*p != '.') return std::nullopt;
    ++p;
  }
  if (count < 3) return std::nullopt;
  return parts;
}

}  // namespace bookpack
