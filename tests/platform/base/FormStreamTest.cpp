// The form-stream reader: streams made by the layout compiler read back with every value, the
// value types only other writers produce are parsed and skipped, and damaged streams are
// refused with EReadFormError (run under AddressSanitizer, so an over-read would show).
#include "platform/base/FormStream.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/Component.h"
#include "platform/base/Exceptions.h"
#include "tests/support/LayoutSizes.h"
#include "tests/support/RaisesError.h"

namespace {

// A file that cannot be opened records a failure with its name but does not stop the test; the
// result is then an empty vector.
std::vector<uint8_t> LoadCompiled(const std::string& name) {
  std::ifstream file(std::string(COMPILED_LAYOUTS) + "/" + name, std::ios::binary);
  EXPECT_TRUE(file) << name;
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Returns a reference into the object, which must outlive it. A missing name throws, which fails
// the running test with that name in the message instead of handing back a default value that
// could pass a check. Names are compared whole, so "Font.Height" is one property and not a path.
const TFormValue& Prop(const TFormObject& object, const std::string& name) {
  for (const TFormProperty& property : object.Properties)
    if (property.Name == name) return property.Value;
  throw std::runtime_error("no property " + name);
}

// A stream around one property whose value bytes (type byte first) are given.
std::vector<uint8_t> StreamWithValue(const std::vector<uint8_t>& value) {
  // The signature TPF0, then texts with a length byte in front: class "TX", object name "x" and
  // property name "P". The value follows directly. For the value {2, 1} the stream is 11 + 2 + 2 =
  // 15 bytes long.
  std::vector<uint8_t> stream = {'T', 'P', 'F', '0', 2, 'T', 'X', 1, 'x', 1, 'P'};
  stream.insert(stream.end(), value.begin(), value.end());
  stream.push_back(0);  // end of properties
  stream.push_back(0);  // end of children
  return stream;
}

TEST(FormStreamRoundTrip, CompilerWritesEveryValueTypeReadBack) {
  const auto bytes = LoadCompiled("AllValues.form");
  const TFormObject root = ReadFormStream(bytes.data(), bytes.size());
  EXPECT_EQ(root.ClassName, "TSample");
  EXPECT_EQ(root.Name, "Sample");

  struct IntegerCase {
    const char* name;
    TValueType type;
    int64_t value;
  };
  // The type is checked as well as the number, because the writer picks a width that fits: -5
  // takes one byte, 1000 two and -100000 four. 127 is the largest number that still fits a signed
  // byte.
  for (const IntegerCase& c : {IntegerCase{"Tiny", TValueType::vaInt8, -5},
                               IntegerCase{"Small", TValueType::vaInt16, 1000},
                               IntegerCase{"Wide", TValueType::vaInt32, -100000},
                               IntegerCase{"Hex", TValueType::vaInt8, 127}}) {
    EXPECT_EQ(Prop(root, c.name).Type, c.type) << c.name;
    EXPECT_EQ(Prop(root, c.name).Integer, c.value) << c.name;
  }
  EXPECT_EQ(Prop(root, "Text").Type, TValueType::vaString);
  EXPECT_EQ(Prop(root, "Text").Text, "it's\r\ndone");
  EXPECT_EQ(Prop(root, "Empty").Text, "");
  // A vaString has a single length byte and ends at 255 characters, so 300 characters need the
  // long form.
  EXPECT_EQ(Prop(root, "Long").Type, TValueType::vaLString);
  EXPECT_EQ(Prop(root, "Long").Text.size(), 300u);
  EXPECT_EQ(Prop(root, "Kind").Type, TValueType::vaIdent);
  EXPECT_EQ(Prop(root, "Kind").Text, "alClient");
  EXPECT_EQ(Prop(root, "Yes").Type, TValueType::vaTrue);
  EXPECT_EQ(Prop(root, "No").Type, TValueType::vaFalse);
  EXPECT_EQ(Prop(root, "Nothing").Type, TValueType::vaNil);
  EXPECT_EQ(Prop(root, "Flags").Names, (std::vector<std::string>{"biSystemMenu", "biMinimize"}));
  // An empty set must keep its type; the name count alone would not tell it from a value that is
  // no set.
  EXPECT_EQ(Prop(root, "NoFlags").Type, TValueType::vaSet);
  EXPECT_TRUE(Prop(root, "NoFlags").Names.empty());
  // The bytes include 0x00 and 0xFF, so a reader that stopped at a zero or treated the data as
  // text would fail here.
  EXPECT_EQ(Prop(root, "Data").Bytes, (std::vector<uint8_t>{0x00, 0xFF, 0x10, 0x20, 0x7F}));

  const TFormValue& items = Prop(root, "Items");
  // The ASSERT forms stop the test before a wrong type or a short list leads to indexing past the
  // end.
  ASSERT_EQ(items.Type, TValueType::vaList);
  ASSERT_EQ(items.Items.size(), 4u);
  EXPECT_EQ(items.Items[0].Integer, 1);
  EXPECT_EQ(items.Items[1].Text, "two");
  EXPECT_EQ(items.Items[2].Text, "three");
  // The fourth item is itself a list, holding the single number 4, so this covers a list inside a
  // list.
  ASSERT_EQ(items.Items[3].Items.size(), 1u);
  EXPECT_EQ(items.Items[3].Items[0].Integer, 4);

  ASSERT_EQ(root.Children.size(), 2u);
  EXPECT_EQ(root.Children[0].Name, "Inner");
  EXPECT_EQ(Prop(root.Children[0], "Font.Height").Integer, -11);
  // Inner has a child of its own and is followed by a sibling, so the reader has to return to the
  // right level after the deepest object.
  ASSERT_EQ(root.Children[0].Children.size(), 1u);
  EXPECT_EQ(root.Children[0].Children[0].ClassName, "TDeepest");
  EXPECT_EQ(root.Children[1].ClassName, "TSecond");
}

TEST(FormStreamRoundTrip, ProgressLayoutHoldsItsStoredProperties) {
  const auto bytes = LoadCompiled("Progress.form");
  const TFormObject root = ReadFormStream(bytes.data(), bytes.size());
  EXPECT_EQ(root.ClassName, "TProgress");
  // These constants also size the progress dialog in tests/e2e/StandIn.cpp, so a changed layout
  // fails here until the constants follow.
  EXPECT_EQ(Prop(root, "ClientWidth").Integer, layouts::kProgressClientWidth);
  EXPECT_EQ(Prop(root, "ClientHeight").Integer, layouts::kProgressClientHeight);
  EXPECT_EQ(Prop(root, "OnCreate").Text, "FormCreate");
  ASSERT_EQ(root.Children.size(), 4u);
  // A caption made of 17 spaces shows that blanks are neither trimmed nor dropped.
  EXPECT_EQ(Prop(root.Children[1], "Caption").Text, std::string(17, ' '));
  EXPECT_EQ(Prop(root.Children[2], "OnClick").Text, "btnCloseClick");
}

// Value types that our compiler never writes still have to be read past correctly, or the
// properties after them would be garbage.
TEST(FormStreamForeignValues, AreParsedAndTheStreamStaysInStep) {
  struct Case {
    const char* what;
    std::vector<uint8_t> value;
    TValueType type;
  };
  // Each value starts with its type byte, and the byte counts differ from case to case. The wide
  // string's count is in two-byte units, so its 2 is followed by four bytes, while the UTF-8
  // string's 3 is followed by three.
  const Case cases[] = {
      {"extended", {5, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}, TValueType::vaExtended},
      {"single", {15, 0, 0, 0x80, 0x3F}, TValueType::vaSingle},
      {"currency", {16, 1, 2, 3, 4, 5, 6, 7, 8}, TValueType::vaCurrency},
      {"date", {17, 1, 2, 3, 4, 5, 6, 7, 8}, TValueType::vaDate},
      {"int64", {19, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, TValueType::vaInt64},
      {"wide string", {18, 2, 0, 0, 0, 'h', 0, 0x3A, 0x04}, TValueType::vaWString},
      {"utf8 string", {20, 3, 0, 0, 0, 'a', 'b', 'c'}, TValueType::vaUTF8String},
      {"collection", {14, 1, 1, 'A', 2, 7, 0, 2, 3, 1, 0, 0}, TValueType::vaCollection},
      {"null", {0}, TValueType::vaNull},
  };
  for (const Case& c : cases) {
    // The last two bytes close the properties and the children. Inserting before them puts the
    // second property, Q with the value 42, directly after the value under test.
    auto stream = StreamWithValue(c.value);
    // A second property after the foreign one must still be found.
    stream.insert(stream.end() - 2, {1, 'Q', 2, 42});
    const TFormObject root = ReadFormStream(stream.data(), stream.size());
    // Reading one byte too few or too many of the first value would shift the name and value of Q,
    // so the count of 2 and the 42 together show that its length was right. The assertion also
    // protects the indexing below.
    ASSERT_EQ(root.Properties.size(), 2u) << c.what;
    EXPECT_EQ(root.Properties[0].Value.Type, c.type) << c.what;
    EXPECT_EQ(root.Properties[1].Value.Integer, 42) << c.what;
  }
  // Here the content matters too: the unit 0x043A, a Cyrillic letter, comes back as a question
  // mark and the plain h is kept.
  auto wide = StreamWithValue({18, 2, 0, 0, 0, 'h', 0, 0x3A, 0x04});
  EXPECT_EQ(ReadFormStream(wide.data(), wide.size()).Properties[0].Value.Text, "h?");
  // Eight bytes of 0xFF are -1 only when read as a signed 64-bit number.
  auto int64 = StreamWithValue({19, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_EQ(ReadFormStream(int64.data(), int64.size()).Properties[0].Value.Integer, -1);
}

TEST(FormStreamDamage, EveryCutLengthIsRefused) {
  for (const char* name : {"AllValues.form", "Progress.form", "Launcher.form"}) {
    const auto bytes = LoadCompiled(name);
    // Without this a missing or empty layout file would leave the loop below with nothing to cut.
    ASSERT_GT(bytes.size(), 4u);
    // Starts with an empty stream and stops one byte short of the whole. The full length is left
    // out because a complete stream is meant to be read.
    for (size_t length = 0; length < bytes.size(); ++length) {
      // An exact-size copy, so that AddressSanitizer catches a read past the cut.
      const std::vector<uint8_t> cut(bytes.begin(),
                                     bytes.begin() + static_cast<std::ptrdiff_t>(length));
      EXPECT_THROW(ReadFormStream(cut.data(), cut.size()), EReadFormError)
          << name << " cut at " << length;
    }
  }
}

TEST(FormStreamDamage, MalformedStreamsAreRefused) {
  struct Case {
    const char* what;
    std::vector<uint8_t> stream;
  };
  std::vector<uint8_t> deep = {'T', 'P', 'F', '0', 2, 'T', 'X', 1, 'x', 1, 'P'};
  // Each byte 1 opens a list whose first item is the list opened by the next byte, so the data
  // decides how deep a recursive reader would go.
  deep.insert(deep.end(), 1000, 1);  // lists nested a thousand deep
  // A complete stream with one byte added. The root object itself reads well, so the refusal
  // depends on checking that nothing follows it.
  auto trailing = StreamWithValue({2, 1});
  trailing.push_back(0);
  // The length cases need different checks. 0xFFFFFFFF is -1 as a signed number, while 0x7FFFFFFF
  // is positive and has to be compared with the bytes that are left. The wide string claims
  // 0x3FFFFFFF units, which doubles to 0x7FFFFFFE bytes, still positive in 32 bits.
  const Case cases[] = {
      {"wrong signature", {'T', 'P', 'F', '1', 2, 'T', 'X', 0, 0, 0}},
      {"unknown value type", StreamWithValue({0x7F})},
      {"binary longer than the stream", StreamWithValue({10, 0xFF, 0xFF, 0xFF, 0x7F})},
      {"negative binary length", StreamWithValue({10, 0xFF, 0xFF, 0xFF, 0xFF})},
      {"wide string longer than the stream", StreamWithValue({18, 0xFF, 0xFF, 0xFF, 0x3F, 'a', 0})},
      {"empty class name", {'T', 'P', 'F', '0', 0, 0, 0, 0}},
      {"collection item without list", StreamWithValue({14, 6, 0})},
      {"nesting too deep", deep},
      {"bytes after the root object", trailing},
  };
  for (const Case& c : cases)
    EXPECT_THROW(ReadFormStream(c.stream.data(), c.stream.size()), EReadFormError) << c.what;
  // With no data at all the signature check must fail on the size before the null pointer is read.
  EXPECT_THROW(ReadFormStream(nullptr, 0), EReadFormError);
}

TEST(StoredProperty, TypedReadsRefuseOtherTypes) {
  // Stands in for a form's method table: "Known" gives a callable event and any other name an
  // empty one, which AsEvent has to turn into an error.
  const TMethodLookup methods = [](const std::string& name) -> TNotifyEvent {
    if (name == "Known") return [](TObject*) {};
    return {};
  };
  // Sets the type and leaves the rest of the value at its defaults, so the refusals below for the
  // wrong type do not depend on the content.
  auto property = [](TValueType type) {
    TFormProperty p{"P", {}};
    p.Value.Type = type;
    return p;
  };
  const TFormProperty integer = property(TValueType::vaInt32);
  const TFormProperty ident = property(TValueType::vaIdent);
  TFormProperty big = property(TValueType::vaInt64);
  // 2 to the 40th, 1099511627776, does not fit 32 bits. The shift starts from an int64_t because
  // shifting a plain int that far is undefined.
  big.Value.Integer = int64_t{1} << 40;
  TFormProperty known = ident;
  known.Value.Text = "Known";
  TFormProperty unknown = ident;
  unknown.Value.Text = "Missing";

  EXPECT_THROW(TStoredProperty(integer, methods).AsString(), EReadFormError);
  EXPECT_THROW(TStoredProperty(ident, methods).AsInteger(), EReadFormError);
  EXPECT_THROW(TStoredProperty(integer, methods).AsBoolean(), EReadFormError);
  EXPECT_THROW(TStoredProperty(integer, methods).AsSet(), EReadFormError);
  EXPECT_THROW(TStoredProperty(big, methods).AsInteger(), EReadFormError);
  // Checks that a handler was found; the event is not called.
  EXPECT_TRUE(static_cast<bool>(TStoredProperty(known, methods).AsEvent()));
  // The message is compared as well, so the error must name the method that the layout asked for.
  EXPECT_TRUE(testsupport::RaisesError<EReadFormError>(
      [&] { TStoredProperty(unknown, methods).AsEvent(); }, "Method Missing not found"));
}

}  // namespace
