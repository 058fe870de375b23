// Reader of the binary form-stream format. Every read checks the bytes left first, so a cut or
// damaged stream ends in EReadFormError and never in a read beyond the buffer.
#include "platform/base/FormStream.h"

#include <cstring>

#include "platform/base/Exceptions.h"

namespace {

// Deeper nesting than this is no layout of ours; refusing it keeps a crafted stream from
// exhausting the stack.
constexpr int kMaxDepth = 64;

// Object header flags (a byte 0xF0 | flags in front of the class name).
constexpr uint8_t kFlagsMarker = 0xF0;
// When set, an integer value with its own type byte stands between the flags byte and the class
// name.
constexpr uint8_t kFlagChildPos = 0x02;

// Forward-only reader over a buffer it does not own. FPos never passes FSize, because it advances
// only after Need has accepted the count.
class TStreamCursor {
 public:
  TStreamCursor(const uint8_t* data, size_t size) : FData(data), FSize(size) {}

  bool AtEnd() const { return FPos == FSize; }
  uint8_t PeekByte() const {
    Need(1);
    return FData[FPos];
  }
  uint8_t ReadByte() {
    Need(1);
    return FData[FPos++];
  }
  const uint8_t* ReadBytes(size_t count) {
    Need(count);
    const uint8_t* bytes = FData + FPos;
    FPos += count;
    return bytes;
  }
  // Takes a count of 1 to 8. The bytes FE FF with count 2 give 0xFFFE; shifting left and then
  // arithmetically right by 48 copies the sign bit down and yields -2.
  int64_t ReadLittleEndian(size_t count) {
    const uint8_t* bytes = ReadBytes(count);
    uint64_t value = 0;
    for (size_t i = 0; i < count; ++i) value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    // Sign-extend from the stored width.
    const unsigned shift = static_cast<unsigned>(64 - 8 * count);
    return shift == 0 ? static_cast<int64_t>(value) : static_cast<int64_t>(value << shift) >> shift;
  }
  // A stored length of 0x80000000 or more arrives negative through the sign extension and is
  // refused. Checking the rest against the bytes left means a false length fails before a caller
  // allocates for it.
  size_t ReadLength() {
    const int64_t length = ReadLittleEndian(4);
    if (length < 0) throw EReadFormError("Invalid stream format");
    Need(static_cast<size_t>(length));
    return static_cast<size_t>(length);
  }
  // One length byte, so at most 255 characters; a single zero byte is the empty string that ends
  // property lists and sets.
  std::string ReadShortString() {
    const size_t length = ReadByte();
    const uint8_t* bytes = ReadBytes(length);
    return std::string(reinterpret_cast<const char*>(bytes), length);
  }

 private:
  void Need(size_t count) const {
    // Compared by subtraction, which cannot wrap while FPos is at most FSize; FPos + count could.
    if (count > FSize - FPos) throw EReadFormError("Stream read error");
  }
  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
};

class TFormStreamParser {
 public:
  TFormStreamParser(const uint8_t* data, size_t size) : FCursor(data, size) {}

  // Signature, one root object, then the end of the data. The root starts at depth 0, and
  // CheckDepth accepts levels up to and including 64.
  TFormObject ReadRoot() {
    const uint8_t* signature = FCursor.ReadBytes(4);
    if (std::memcmp(signature, "TPF0", 4) != 0) throw EReadFormError("Invalid stream format");
    TFormObject root = ReadObject(0);
    if (!FCursor.AtEnd()) throw EReadFormError("Invalid stream format");
    return root;
  }

 private:
  static void CheckDepth(int depth) {
    if (depth > kMaxDepth) throw EReadFormError("Invalid stream format");
  }

  // Reads the optional flags, class name, name, properties and then children, one level deeper
  // each, up to a zero byte. That byte would otherwise be the length of an empty class name, which
  // is why such a name is refused.
  TFormObject ReadObject(int depth) {
    CheckDepth(depth);
    TFormObject object;
    // The byte is only peeked, since without the marker it is already the class name's length.
    // 0xF2 gives Flags 2 and so a child position; a length of 240 or more would be taken for
    // flags.
    if ((FCursor.PeekByte() & 0xF0) == kFlagsMarker) {
      object.Flags = FCursor.ReadByte() & 0x0F;
      if (object.Flags & kFlagChildPos) object.ChildPos = ReadIntegerValue();
    }
    object.ClassName = FCursor.ReadShortString();
    if (object.ClassName.empty()) throw EReadFormError("Invalid stream format");
    object.Name = FCursor.ReadShortString();
    object.Properties = ReadPropertyList(depth);
    while (FCursor.PeekByte() != 0) object.Children.push_back(ReadObject(depth + 1));
    FCursor.ReadByte();
    return object;
  }

  // The list has no count: it ends at the first empty name, which is consumed here.
  std::vector<TFormProperty> ReadPropertyList(int depth) {
    std::vector<TFormProperty> properties;
    for (;;) {
      std::string name = FCursor.ReadShortString();
      if (name.empty()) return properties;
      TFormValue value = ReadValue(depth + 1);
      properties.push_back(TFormProperty{std::move(name), std::move(value)});
    }
  }

  int64_t ReadIntegerValue() {
    // The depth restarts at 0, which stays bounded because ReadValue never leads back to
    // ReadObject. A value of another type is parsed whole before it is refused.
    TFormValue value = ReadValue(0);
    switch (value.Type) {
      case TValueType::vaInt8:
      case TValueType::vaInt16:
      case TValueType::vaInt32:
      case TValueType::vaInt64:
        return value.Integer;
      default:
        throw EReadFormError("Invalid stream format");
    }
  }

  TFormValue ReadValue(int depth) {
    CheckDepth(depth);
    TFormValue value;
    value.Type = static_cast<TValueType>(FCursor.ReadByte());
    if (!ReadScalar(value) && !ReadText(value) && !ReadGroup(value, depth))
      throw EReadFormError("Invalid stream format");
    return value;
  }

  // The value's payload when its type is a flag, a number or a floating-point one (kept as its
  // raw bytes); false for any other type.
  bool ReadScalar(TFormValue& value) {
    switch (value.Type) {
      case TValueType::vaNull:
      case TValueType::vaNil:
      case TValueType::vaFalse:
      case TValueType::vaTrue:
        return true;
      case TValueType::vaInt8:
        value.Integer = FCursor.ReadLittleEndian(1);
        return true;
      case TValueType::vaInt16:
        value.Integer = FCursor.ReadLittleEndian(2);
        return true;
      case TValueType::vaInt32:
        value.Integer = FCursor.ReadLittleEndian(4);
        return true;
      case TValueType::vaInt64:
        value.Integer = FCursor.ReadLittleEndian(8);
        return true;
      case TValueType::vaExtended:
        ReadRaw(value, 10);
        return true;
      case TValueType::vaSingle:
        ReadRaw(value, 4);
        return true;
      case TValueType::vaCurrency:
      case TValueType::vaDate:
        ReadRaw(value, 8);
        return true;
      default:
        return false;
    }
  }

  // The payload of a text or binary value; false for any other type.
  bool ReadText(TFormValue& value) {
    switch (value.Type) {
      case TValueType::vaString:
      case TValueType::vaIdent:
        value.Text = FCursor.ReadShortString();
        return true;
      case TValueType::vaLString:
      case TValueType::vaUTF8String: {
        const size_t length = FCursor.ReadLength();
        value.Text.assign(reinterpret_cast<const char*>(FCursor.ReadBytes(length)), length);
        return true;
      }
      case TValueType::vaWString:
        value.Text = ReadWideString();
        return true;
      case TValueType::vaBinary: {
        const size_t length = FCursor.ReadLength();
        const uint8_t* bytes = FCursor.ReadBytes(length);
        value.Bytes.assign(bytes, bytes + length);
        return true;
      }
      default:
        return false;
    }
  }

  // The members of a set, list or collection, each list ending with a null byte; false for
  // any other type.
  bool ReadGroup(TFormValue& value, int depth) {
    switch (value.Type) {
      case TValueType::vaSet:
        for (std::string name = FCursor.ReadShortString(); !name.empty();
             name = FCursor.ReadShortString())
          value.Names.push_back(std::move(name));
        return true;
      case TValueType::vaList:
        while (FCursor.PeekByte() != static_cast<uint8_t>(TValueType::vaNull))
          value.Items.push_back(ReadValue(depth + 1));
        FCursor.ReadByte();
        return true;
      case TValueType::vaCollection:
        while (FCursor.PeekByte() != static_cast<uint8_t>(TValueType::vaNull))
          value.Collection.push_back(ReadCollectionItem(depth + 1));
        FCursor.ReadByte();
        return true;
      default:
        return false;
    }
  }

  // An item is an optional order number, a vaList byte and a property list. The marker is peeked
  // because ReadIntegerValue must read the type byte itself; an int64 order is refused.
  TFormCollectionItem ReadCollectionItem(int depth) {
    TFormCollectionItem item;
    const auto marker = static_cast<TValueType>(FCursor.PeekByte());
    if (marker == TValueType::vaInt8 || marker == TValueType::vaInt16 ||
        marker == TValueType::vaInt32) {
      item.HasOrder = true;
      item.Order = ReadIntegerValue();
    } else if (marker != TValueType::vaList) {
      throw EReadFormError("Invalid stream format");
    }
    // Needed on both paths: it consumes the marker peeked above, or checks the byte that follows
    // an order number.
    if (FCursor.ReadByte() != static_cast<uint8_t>(TValueType::vaList))
      throw EReadFormError("Invalid stream format");
    item.Properties = ReadPropertyList(depth);
    return item;
  }

  void ReadRaw(TFormValue& value, size_t count) {
    const uint8_t* bytes = FCursor.ReadBytes(count);
    value.Bytes.assign(bytes, bytes + count);
  }

  // Our text is single-byte; characters beyond that cannot be shown and become '?'.
  std::string ReadWideString() {
    // The length counts two-byte characters, but ReadLength checks only that many bytes; ReadBytes
    // below checks the doubled size.
    const size_t count = FCursor.ReadLength();
    if (count > SIZE_MAX / 2) throw EReadFormError("Stream read error");
    const uint8_t* bytes = FCursor.ReadBytes(count * 2);
    std::string text;
    text.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      // Low byte first: 41 00 is 0x41 and becomes 'A', while AC 20 is 0x20AC and becomes '?'.
      const unsigned code = bytes[2 * i] | (bytes[2 * i + 1] << 8);
      text.push_back(code < 0x100 ? static_cast<char>(code) : '?');
    }
    return text;
  }

  TStreamCursor FCursor;
};

}  // namespace

TFormObject ReadFormStream(const void* data, size_t size) {
  // Null with size 0 passes here and is refused when ReadRoot asks for the four signature bytes.
  if (data == nullptr && size != 0) throw EReadFormError("Stream read error");
  return TFormStreamParser(static_cast<const uint8_t*>(data), size).ReadRoot();
}
