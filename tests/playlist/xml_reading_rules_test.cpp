/*
 * Pins the rules by which playlist XML becomes typed values. Snippets are parsed into an
 * XmlDocument, whose root is viewed as a KeyedNode and read by key; expected failures are caught
 * and compared by kind. A small record type takes the whole way through decodeXml and encodeXml,
 * which report failures in their result instead of throwing. Number reading is also tested
 * directly on text, with std::from_chars as the reference for a quick path that may decline a text
 * but must not answer it wrongly.
 */
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/text.h"
#include "playlist/model/reading/keyed_node.h"
#include "playlist/model/reading/keyed_writer.h"
#include "playlist/model/reading/text_forms.h"
#include "playlist/model/reading/xml_document.h"

namespace oblanto {
namespace {

using Kind = DecodingError::Kind;

// The kind of decoder failure a snippet gives, or none.
template <typename F>
std::optional<Kind> failureOf(F&& read) {
  // An empty result means that the read returned normally. Only PlaylistException is caught here;
  // another exception type leaves the helper.
  try {
    read();
    return std::nullopt;
  } catch (const PlaylistException& e) {
    // The error is a variant, so a PlaylistException that holds something other than a
    // DecodingError is reported as dataCorrupted.
    const auto* error = std::get_if<DecodingError>(&e.error());
    return error ? error->kind : Kind::dataCorrupted;
  }
}

// keyed() fails on an element without attributes, children or text, so the snippets used with this
// helper give their root some content.
KeyedNode rootOf(const XmlDocument& document) { return document.root().keyed(); }

// The record used for whole-document tests: id and version are required, while a missing items
// list becomes an empty vector. decodeXml builds it through decode, and encodeXml writes it
// through encode.
struct Node {
  std::string id;
  std::string version;
  std::vector<std::string> items;
  static Node decode(const XmlValue& value) {
    const KeyedNode node = value.keyed();
    // Braced initialisers are evaluated from left to right, so a missing id is reported before a
    // missing version.
    return {node.require<std::string>("id"), node.require<std::string>("version"),
            node.optionalList<std::string>("items").value_or(std::vector<std::string>{})};
  }
  void encode(KeyedWriter& writer) const {
    writer.write("id", id);
    writer.write("version", version);
    // The name "item" matters to the writer only: the reader also takes list children named a and
    // b.
    writer.writeList("items", items, "item");
  }
};

// The two snippets swap which value is the attribute and which the child. Their root names differ
// too, as decoding does not check that name.
TEST(XmlReadingRules, AttributeAndChildElementFormsDecodeAlike) {
  const auto a = decodeXml<Node>(R"(<group id="n1"><version>3</version></group>)");
  const auto b = decodeXml<Node>(R"(<other version="3"><id>n1</id></other>)");
  ASSERT_TRUE(a.ok()) << a.description();
  ASSERT_TRUE(b.ok()) << b.description();
  EXPECT_EQ(a.value().id, "n1");
  EXPECT_EQ(b.value().id, "n1");
  EXPECT_EQ(a.value().version, "3");
  EXPECT_EQ(b.value().version, "3");
}

// Only the ends are trimmed: the blank inside "a b" stays. The line breaks around 7 go, so the
// same element reads both as text and as an integer.
TEST(XmlReadingRules, ValuesAreTrimmedAndTheAttributeWinsOverTheChild) {
  const auto doc = XmlDocument::parse("<n id=\"  a b \t\"><id>child</id><version>\n   7\n  </version></n>");
  const auto node = rootOf(doc);
  EXPECT_EQ(node.require<std::string>("id"), "a b");
  EXPECT_EQ(node.require<std::string>("version"), "7");
  EXPECT_EQ(node.require<std::int64_t>("version"), 7);
}

// An element with many names (beyond what a node indexes without growing), repeated names and
// names given both ways: each key still finds its first attribute, else its first child.
TEST(XmlReadingRules, ManyNamesOnOneElementKeepTheRules) {
  std::string xml = "<n";
  // XML forbids repeating an attribute on one element, so the repeated names further down are all
  // child elements.
  for (int i = 0; i < 40; ++i) xml += " a" + std::to_string(i) + "=\"attribute " + std::to_string(i) + "\"";
  xml += " both=\"from the attribute\">";
  for (int i = 0; i < 40; ++i)
    xml += "<c" + std::to_string(i) + ">child " + std::to_string(i) + "</c" + std::to_string(i) + ">";
  xml += "<c7>second child 7</c7><both>from the child</both><a3>child a3</a3><item>1</item><item>2</item></n>";
  const auto doc = XmlDocument::parse(xml);
  const auto node = rootOf(doc);
  for (int i = 0; i < 40; ++i) {
    const std::string a = "a" + std::to_string(i);
    const std::string c = "c" + std::to_string(i);
    EXPECT_EQ(node.require<std::string>(a), "attribute " + std::to_string(i));
    EXPECT_EQ(node.require<std::string>(c), "child " + std::to_string(i));
    // findElement looks at child elements and passes over attributes. Of the names a0 to a39 only
    // a3 was also written as a child, hence the exception.
    EXPECT_FALSE(node.findElement(a).has_value() && a != "a3") << a;
  }
  EXPECT_EQ(node.require<std::string>("both"), "from the attribute");
  EXPECT_EQ(node.findElement("both")->text(), "from the child");
  EXPECT_EQ(node.findElement("a3")->text(), "child a3");
  EXPECT_EQ(node.repeated<std::int64_t>("item"), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(node.repeated<std::string>("c7"), (std::vector<std::string>{"child 7", "second child 7"}));
  // Near misses: one past the last index, another case, a prefix, the empty name and a trailing
  // blank. Each would be found by a lookup that compares less than the whole name.
  for (const char* absent : {"a40", "c40", "A1", "a", "", "bot", "both "})
    EXPECT_FALSE(node.contains(absent)) << absent;
  // A copy answers alike.
  const KeyedNode copy = node;
  EXPECT_EQ(copy.require<std::string>("c39"), "child 39");
  EXPECT_EQ(copy.require<std::string>("a0"), "attribute 0");
}

TEST(XmlReadingRules, OnlyTheFirstWrapperOfAListCounts) {
  const auto decoded =
      decodeXml<Node>(R"(<g id="x" version="1"><items><a>1</a><b>2</b></items><items><c>3</c></items></g>)");
  ASSERT_TRUE(decoded.ok()) << decoded.description();
  // The 3 in the second wrapper is dropped, not appended to the first list.
  EXPECT_EQ(decoded.value().items, (std::vector<std::string>{"1", "2"}));
}

TEST(XmlReadingRules, FlagForms) {
  struct Row {
    const char* text;
    // Empty for a text that is no flag.
    std::optional<bool> flag;
  };
  const Row rows[] = {{"true", true},  {"TRUE", true},   {"1", true},   {"y", true},    {"Y", true},
                      {"yes", true},   {"YES", true},    {"false", false}, {"No", false}, {"0", false},
                      {"n", false},    {"NO", false},    {"2", std::nullopt}, {"", std::nullopt},
                      {"on", std::nullopt}, {"t", std::nullopt}, {"yes please", std::nullopt}};
  for (const auto& row : rows) {
    // Each text is tried twice, directly and as an attribute, so that the keyed readers are held
    // to the same table as parseFlag.
    EXPECT_EQ(parseFlag(row.text), row.flag) << row.text;
    const auto doc = XmlDocument::parse(std::string("<n f=\"") + row.text + "\"/>");
    const auto node = rootOf(doc);
    if (row.flag) {
      EXPECT_EQ(node.require<bool>("f"), *row.flag) << row.text;
    } else {
      // The key is present even when its text is empty, so the failure is typeMismatch and not
      // keyNotFound. attempt turns that same failure into an empty result.
      EXPECT_EQ(failureOf([&] { node.require<bool>("f"); }), Kind::typeMismatch) << row.text;
      EXPECT_EQ(node.attempt<bool>("f"), std::nullopt);
    }
  }
}

TEST(XmlReadingRules, StrictNumbers) {
  struct Row {
    const char* text;
    // The expected value in each type, or empty where the text must be refused for that type.
    // "1e3" is a float but no integer.
    std::optional<float> f32;
    std::optional<std::int64_t> i64;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // The limits differ by type. "1e39" is beyond the largest float and reads as infinity, not as a
  // failure. 9223372036854775808 is 2^63, one more than a 64-bit signed integer holds, so only the
  // float reading succeeds.
  const Row rows[] = {
      {"1.5", 1.5f, std::nullopt},  {"-2", -2.0f, -2},        {"+3", 3.0f, 3},
      {"1e3", 1000.0f, std::nullopt}, {".5", 0.5f, std::nullopt}, {"abc", std::nullopt, std::nullopt},
      {"1.5x", std::nullopt, std::nullopt}, {"1,5", std::nullopt, std::nullopt}, {"", std::nullopt, std::nullopt},
      {"inf", inf, std::nullopt},    {"-Infinity", -inf, std::nullopt}, {"1e39", inf, std::nullopt},
      {"12345678901234", 12345678901234.0f, 12345678901234}, {"9223372036854775808", 9223372036854775808.0f, std::nullopt},
      {"--1", std::nullopt, std::nullopt}, {"+-1", std::nullopt, std::nullopt}};
  for (const auto& row : rows) {
    EXPECT_EQ(parseFloat32(row.text), row.f32) << row.text;
    EXPECT_EQ(parseInt64(row.text), row.i64) << row.text;
  }
  // NaN is unequal to itself, so it cannot stand in the table above.
  EXPECT_TRUE(std::isnan(*parseFloat32("nan")));
  EXPECT_EQ(parseInt32("2147483647"), 2147483647);
  EXPECT_EQ(parseInt32("2147483648"), std::nullopt);
  EXPECT_EQ(parseFloat64("0.1"), 0.1);
  // A blank inside the value is part of the text and no number (trimming happens at the ends only).
  const auto doc = XmlDocument::parse(R"(<n a=" 4 " b="4 2"/>)");
  EXPECT_EQ(rootOf(doc).require<float>("a"), 4.0f);
  // The document parses; the failure comes only when "4 2" is read as a number, which must not
  // stop at the 4.
  EXPECT_EQ(failureOf([&] { rootOf(doc).require<float>("b"); }), Kind::typeMismatch);
}

// Short decimals take a path of their own: each must give the very bits from_chars gives, the
// sign of zero and the values where an exact integer or power of ten runs out included.
TEST(XmlReadingRules, ShortDecimalsReadToTheBitsOfTheLibrary) {
  // 16777217 is 2^24 + 1, the first whole number a float cannot hold, and 9007199254740993 is 2^53
  // + 1, the same for a double. Their neighbours test both sides of the limits.
  std::vector<std::string> texts = {"0",
                                    "-0",
                                    "-0.0",
                                    "00.50",
                                    "007",
                                    "16777216",
                                    "16777217",
                                    "16777215.5",
                                    "0.16777217",
                                    "1677721.7",
                                    "9999999.9",
                                    "0.1",
                                    "0.3",
                                    "2.675",
                                    "1234567.875",
                                    "0.000000001",
                                    "1.0000000001",
                                    "12345678901234567890",
                                    "9007199254740993",
                                    "9007199254740992.5",
                                    "0.1234567890123456789",
                                    "4.35",
                                    "-123.456"};
  // Every digit string of up to five digits with the point at each place, and longer ones.
  for (int digits : {1, 7, 10, 99, 123, 999, 1001, 4095, 33333, 65537, 99999, 1234567, 8388609, 16777215})
    for (int scale = 0; scale <= 12; ++scale) {
      // Places the point scale digits from the right, after padding with zeros so that a digit
      // always stands before it. For 7 with scale 3 the text grows to "0007" and becomes "0.007";
      // with scale 0 it stays "7".
      std::string text = std::to_string(digits);
      while (static_cast<int>(text.size()) <= scale) text.insert(0, "0");
      if (scale > 0) text.insert(text.size() - static_cast<std::size_t>(scale), ".");
      texts.push_back(text);
      texts.push_back("-" + text);
    }
  // Turns the success flag and output argument into an optional. Empty means that the quick path
  // declined, not that the text is no number.
  const auto quick32 = [](const char* text) -> std::optional<float> {
    float number = 0;
    if (readShortDecimal32(text, number)) return number;
    return std::nullopt;
  };
  const auto quick64 = [](const char* text) -> std::optional<double> {
    double number = 0;
    if (readShortDecimal64(text, number)) return number;
    return std::nullopt;
  };
  for (const std::string& text : texts) {
    float f32 = 0;
    double f64 = 0;
    // The float is read straight from the text. Narrowing the double instead could round twice and
    // give other bits.
    std::from_chars(text.data(), text.data() + text.size(), f32);
    std::from_chars(text.data(), text.data() + text.size(), f64);
    // These stop the test on failure, because the optionals are dereferenced right below.
    ASSERT_TRUE(parseFloat32(text).has_value()) << text;
    ASSERT_TRUE(parseFloat64(text).has_value()) << text;
    // Compares bits because 0.0 == -0.0 holds, so a lost sign would go unnoticed with a plain
    // comparison.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(*parseFloat32(text)), std::bit_cast<std::uint32_t>(f32)) << text;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*parseFloat64(text)), std::bit_cast<std::uint64_t>(f64)) << text;
    // The one-pass reading of an attribute's untrimmed text answers the same bits, or leaves the
    // text to the full reading.
    for (const std::string& written : {text, " \t" + text + "\n "}) {
      // Declining is allowed here, so only a wrong answer fails. The expected bits come from the
      // text without the added blanks.
      if (const auto quick = quick32(written.c_str())) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(*quick), std::bit_cast<std::uint32_t>(f32)) << text;
      }
      if (const auto quick = quick64(written.c_str())) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*quick), std::bit_cast<std::uint64_t>(f64)) << text;
      }
    }
  }
  // It takes the numbers playlists hold, and leaves every other form to the full reading.
  for (const char* text : {"0", "-0", "10", "0.100000", " 0.5 ", "1920", "-123.456", "00.50", "16777216"}) {
    // Here declining is a failure: the full reading yields a number, which an empty optional does
    // not equal.
    EXPECT_EQ(quick32(text), parseFloat32(trimmed(text))) << text;
    EXPECT_EQ(quick64(text), parseFloat64(trimmed(text))) << text;
  }
  for (const char* text :
       {"-", "-.", "1..2", "1.2.3", "1-2", "1 2", "1.5-", ".5", "5.", "+5", "1e3", "0x10", "inf", ""}) {
    // The list mixes real numbers in other forms, such as ".5" and "1e3", with texts that are no
    // number at all. The quick path has to decline both.
    EXPECT_EQ(quick32(text), std::nullopt) << text;
    EXPECT_EQ(quick64(text), std::nullopt) << text;
  }
  // Beyond the exact integers and powers of ten of a 32-bit float, the full reading rounds.
  for (const char* text : {"16777217", "0.00000000001"}) EXPECT_EQ(quick32(text), std::nullopt) << text;
  for (const char* text : {"-", "-.", "1..2", "1.2.3", "1-2", "1 2", "1.5-"}) {
    // The full reading must refuse these entirely. from_chars alone would accept the leading part,
    // such as the 1 of "1-2".
    EXPECT_EQ(parseFloat32(text), std::nullopt) << text;
    EXPECT_EQ(parseFloat64(text), std::nullopt) << text;
  }
}

// The three readers differ in what they forgive: require forgives nothing, optional only a missing
// key, attempt a value of the wrong type as well.
TEST(XmlReadingRules, RequiredOptionalAndTolerantKeys) {
  const auto doc = XmlDocument::parse(R"(<n good="2" bad="two"/>)");
  const auto node = rootOf(doc);
  EXPECT_EQ(failureOf([&] { node.require<float>("missing"); }), Kind::keyNotFound);
  EXPECT_EQ(node.optional<float>("missing"), std::nullopt);
  EXPECT_EQ(node.optional<float>("good"), 2.0f);
  // A present but unreadable value still fails, so optional does not hide bad data.
  EXPECT_EQ(failureOf([&] { node.optional<float>("bad"); }), Kind::typeMismatch);
  EXPECT_EQ(node.attempt<float>("bad"), std::nullopt);
  EXPECT_EQ(node.attempt<float>("good"), 2.0f);
  // Keys are matched with case.
  EXPECT_EQ(node.optional<float>("Good"), std::nullopt);
}

TEST(XmlReadingRules, KeyedRecordsAndScalarShapes) {
  const auto doc = XmlDocument::parse(
      R"(<n><empty/><blank>   </blank><texty>abc</texty><attr a="1"/><nested><x>1</x></nested></n>)");
  const auto node = rootOf(doc);
  EXPECT_FALSE(node.findElement("empty")->isKeyed());
  // Text made of blanks alone counts as no content, just like an empty element.
  EXPECT_FALSE(node.findElement("blank")->isKeyed());
  EXPECT_TRUE(node.findElement("texty")->isKeyed());
  EXPECT_TRUE(node.findElement("attr")->isKeyed());
  EXPECT_EQ(failureOf([&] { node.findElement("empty")->keyed(); }), Kind::valueNotFound);
  // An empty element read as text is the empty text; as a number it is no number.
  EXPECT_EQ(node.require<std::string>("empty"), "");
  EXPECT_EQ(failureOf([&] { node.require<float>("empty"); }), Kind::typeMismatch);
  // An element with child elements is no scalar.
  EXPECT_EQ(failureOf([&] { node.require<std::string>("nested"); }), Kind::typeMismatch);
  // The root holds only child elements, so it has no text of its own.
  EXPECT_EQ(node.ownText(), std::nullopt);
  EXPECT_EQ(node.findElement("texty")->ownText(), "abc");
}

TEST(XmlReadingRules, ListsAndRepeatedChildren) {
  const auto doc = XmlDocument::parse(
      R"(<n><empty/><l><a>1</a><b>x</b></l><r>1</r><other/><r>2</r><r>3</r><l><c>9</c></l></n>)");
  const auto node = rootOf(doc);
  // An empty element counts as no list here, the same as a missing one. list below tells the two
  // apart by the kind of failure.
  EXPECT_EQ(node.optionalList<std::string>("empty"), std::nullopt);
  EXPECT_EQ(node.optionalList<std::string>("absent"), std::nullopt);
  EXPECT_EQ(failureOf([&] { node.list<std::string>("absent"); }), Kind::keyNotFound);
  EXPECT_EQ(failureOf([&] { node.list<std::string>("empty"); }), Kind::valueNotFound);
  // The 1 would read as an integer, but the x spoils the whole list. listOrEmpty then gives an
  // empty list and does not keep the 1.
  EXPECT_EQ(failureOf([&] { node.list<std::int64_t>("l"); }), Kind::typeMismatch);
  EXPECT_TRUE(node.listOrEmpty<std::int64_t>("l").empty());
  // Collects the node's own children of that name in document order, even with other elements in
  // between.
  EXPECT_EQ(node.repeated<std::int64_t>("r"), (std::vector<std::int64_t>{1, 2, 3}));
  const auto entries = node.entries("l");
  // The entries come from the first l only; with the second one there would be three. The check
  // stops the test before the indexing below.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name(), "a");
  EXPECT_EQ(entries[1].name(), "b");
}

TEST(XmlReadingRules, BrokenDocumentsFailWithDataCorrupted) {
  for (const char* text : {"", "<a>", "<a></b>", "not xml", "<a x=1/>"}) {
    const auto decoded = decodeXml<Node>(text);
    ASSERT_FALSE(decoded.ok()) << text;
    const auto* error = std::get_if<DecodingError>(&decoded.error());
    // Must stop the test here, since the next line dereferences the pointer.
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind, Kind::dataCorrupted) << text;
  }
}

TEST(XmlReadingRules, ErrorsNameTheirPath) {
  const auto decoded = decodeXml<Node>(R"(<group id="a"/>)");
  ASSERT_FALSE(decoded.ok());
  // The text gives the kind, the path from the root element and the key. The snippet has an id, so
  // version is the first key found missing.
  EXPECT_EQ(decoded.description(), "keyNotFound at group: no value for key \"version\"");
}

TEST(XmlReadingRules, WrittenRecordsReadBack) {
  // The ampersand has to be escaped on writing for the document to parse again. Blanks around a
  // value do not survive the round trip: " y " comes back as "y", because reading trims.
  const Node node{"a&b", "2", {"x", " y "}};
  const auto decoded = decodeXml<Node>(encodeXml(node, "group"));
  ASSERT_TRUE(decoded.ok()) << decoded.description();
  EXPECT_EQ(decoded.value().id, "a&b");
  EXPECT_EQ(decoded.value().items, (std::vector<std::string>{"x", "y"}));
}

}  // namespace
}  // namespace oblanto
