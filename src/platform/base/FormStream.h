// Reader of the binary form-stream format in which every form's stored layout is linked into
// the program. Free of Windows headers so that it can be tested on the build host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The value-type byte that precedes every stored value.
enum class TValueType : uint8_t {
  vaNull = 0,
  vaList = 1,
  vaInt8 = 2,
  vaInt16 = 3,
  vaInt32 = 4,
  vaExtended = 5,
  vaString = 6,
  vaIdent = 7,
  vaFalse = 8,
  vaTrue = 9,
  vaBinary = 10,
  vaSet = 11,
  vaLString = 12,
  vaNil = 13,
  vaCollection = 14,
  vaSingle = 15,
  vaCurrency = 16,
  vaDate = 17,
  vaWString = 18,
  vaInt64 = 19,
  vaUTF8String = 20,
};

struct TFormCollectionItem;

// One stored value. Which members carry it depends on Type: integers in Integer; strings,
// identifiers and wide strings (narrowed, '?' for characters beyond one byte) in Text; binary
// data and the raw bytes of floating, currency and date values in Bytes; set members in Names;
// list items in Items; collection items in Collection.
struct TFormValue {
  TValueType Type = TValueType::vaNull;
  int64_t Integer = 0;
  std::string Text;
  std::vector<uint8_t> Bytes;
  std::vector<std::string> Names;
  std::vector<TFormValue> Items;
  std::vector<TFormCollectionItem> Collection;
};

struct TFormProperty {
  std::string Name;  // may be dotted, as in "Font.Height"
  TFormValue Value;
};

struct TFormCollectionItem {
  bool HasOrder = false;
  int64_t Order = 0;
  std::vector<TFormProperty> Properties;
};

// One stored object: the form itself or one of the components it holds.
struct TFormObject {
  uint8_t Flags = 0;  // inherited / child position / inline markers of the object header
  int64_t ChildPos = 0;
  std::string ClassName;
  std::string Name;
  std::vector<TFormProperty> Properties;
  std::vector<TFormObject> Children;
};

// Parses a whole stream that starts with the signature "TPF0". A stream that is cut short,
// carries an unknown value type, nests too deeply or has bytes after its root object is
// refused with EReadFormError; nothing is read beyond `size`.
TFormObject ReadFormStream(const void* data, size_t size);
