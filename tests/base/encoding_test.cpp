#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <string>

#include "base/encoding.h"

namespace oblanto {
namespace {

struct BytesAndText {
  std::string bytes;
  std::string text;
};

// RFC 4648, section 10: the base16 (in lower case here) and base64 test vectors.
TEST(Hex, LowerCaseTwoDigitsAByte) {
  for (const auto& [bytes, text] : std::initializer_list<BytesAndText>{
           {"", ""}, {"f", "66"}, {"fo", "666f"}, {"foo", "666f6f"}, {"foobar", "666f6f626172"},
           {std::string("\x00\xab\x10\xff", 4), "00ab10ff"}}) {
    EXPECT_EQ(toHex(bytes), text);
  }
}

TEST(Base64, EncodesAndDecodesThePublishedVectors) {
  for (const auto& [bytes, text] : std::initializer_list<BytesAndText>{
           {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
           {"foobar", "Zm9vYmFy"}, {std::string("\x00\xff\x10", 3), "AP8Q"}}) {
    EXPECT_EQ(encodeBase64(bytes), text) << bytes;
    EXPECT_EQ(decodeBase64Lenient(text), bytes) << text;
    EXPECT_TRUE(isBase64Of(text, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))) << text;
  }
}

// Only the exact encoding counts as the text of the bytes, however long: what the lenient reading
// accepts besides (breaks, no padding, stray bits) does not.
TEST(Base64, TheExactTextOfBytes) {
  const auto of = [](std::string_view text, std::string_view bytes) {
    return isBase64Of(text, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  };
  EXPECT_FALSE(of("Zm9v\n", "foo"));
  EXPECT_FALSE(of("Zm8", "fo"));
  EXPECT_FALSE(of("Zm9=", "fo"));
  EXPECT_FALSE(of("Zm9w", "foo"));
  std::string large(100001, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7919 % 251);
  std::string text = encodeBase64(large);
  EXPECT_TRUE(of(text, large));
  text[text.size() - 5] = text[text.size() - 5] == 'A' ? 'B' : 'A';
  EXPECT_FALSE(of(text, large));
}

TEST(Base64, LenientDecodingSkipsForeignCharactersButNotBrokenInput) {
  struct Case {
    std::string text;
    std::optional<std::string> bytes;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"Zm9v\r\nYm\tFy !", "foobar"},  // line breaks, blanks, stray characters
           {"Zm8", "fo"},                   // unpadded
           {"Zm9vY", std::nullopt},         // one digit too many
           {"Zm==9v", std::nullopt},        // data after padding
           {"Zg===", std::nullopt},         // too much padding
           {"Z\nm9vYmFy", "foobar"},        // a break inside a group of four digits
           {"Zm9v=Ym", std::nullopt},       // data after padding, at a group's start
           {"Zm9vYmF", "fooba"},            // a last group of three digits, its stray bits dropped
       }) {
    EXPECT_EQ(decodeBase64Lenient(c.text), c.bytes) << c.text;
    const auto bytes = decodeBase64LenientBytes(c.text);
    ASSERT_EQ(bytes.has_value(), c.bytes.has_value()) << c.text;
    if (bytes) {
      EXPECT_EQ(std::string(bytes->begin(), bytes->end()), *c.bytes) << c.text;
    }
  }
}

// Megabytes of a picture's base64, as one line and broken into lines of 76 digits as mail breaks
// them, read back to the same bytes.
TEST(Base64, LargeTextsReadBackWithAndWithoutLineBreaks) {
  std::string large(3 * 100000 + 2, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7919 % 251);
  const std::string text = encodeBase64(large);
  std::string broken;
  for (std::size_t at = 0; at < text.size(); at += 76) broken += text.substr(at, 76) + "\r\n";
  EXPECT_EQ(decodeBase64Lenient(text), large);
  EXPECT_EQ(decodeBase64Lenient(broken), large);
  const auto bytes = decodeBase64LenientBytes(broken);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), large);
}

// Every length up to a few groups past the eight digits written at once, and every byte value at
// every place of a group, encoded as OpenSSL encodes them and read back; the same text with a line
// break at each place of a group, and with a foreign character in each place, reads as OpenSSL's
// reading of the text without them.
TEST(Base64, AgreesWithOpenSslAtEveryLengthAndPlace) {
  const auto openssl = [](std::string_view bytes) {
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(n));
    return text;
  };
  std::string bytes(768 + 40, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i / 3);  // each value at each place
  std::mt19937 random(11);
  std::string noise(1 << 16, '\0');
  for (auto& c : noise) c = static_cast<char>(random());
  for (const std::string& source : {bytes, noise}) {
    for (std::size_t length = 0; length <= 40; ++length) {
      for (std::size_t at = 0; at + length <= source.size(); at += length == 0 ? source.size() : 97) {
        const std::string piece = source.substr(at, length);
        const std::string text = encodeBase64(piece);
        ASSERT_EQ(text, openssl(piece)) << "length " << length << " at " << at;
        ASSERT_EQ(decodeBase64Lenient(text), piece) << text;
      }
    }
    const std::string text = encodeBase64(source);
    EXPECT_EQ(text, openssl(source));
    EXPECT_EQ(decodeBase64Lenient(text), source);
    for (std::size_t place = 0; place < 8; ++place) {
      for (const char foreign : {'\n', '*'}) {
        std::string broken = text.substr(0, 64 + place) + foreign + text.substr(64 + place);
        EXPECT_EQ(decodeBase64Lenient(broken), source) << "a " << int(foreign) << " at " << place;
      }
    }
  }
}

TEST(PercentEncoding, KeepsTheUnreservedSetAndWhatIsAskedFor) {
  struct Case {
    std::string text;
    std::string alsoKept;
    std::string expected;
  };
  for (const auto& c : std::initializer_list<Case>{
           // The published signature test suite's encodings (get-utf8, get-space, query-unreserved).
           {"\xE1\x88\xB4", "", "%E1%88%B4"},
           {"/example space/", "/", "/example%20space/"},
           {"-._~0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", "",
            "-._~0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"},
           // Object keys and queries: every other byte once, reserved characters included.
           {"a b+c", "", "a%20b%2Bc"},
           {"grp/sub dir/\xC3\xBC.xml", "/", "grp/sub%20dir/%C3%BC.xml"},
           {"grp/", "", "grp%2F"},
           {"%41*!'()&=?#", "", "%2541%2A%21%27%28%29%26%3D%3F%23"},
           {std::string("\x00\x7f\xff", 3), "", "%00%7F%FF"},
           // A form body keeps "/" and "?".
           {"ab+/=?", "/?", "ab%2B/%3D?"},
       }) {
    EXPECT_EQ(percentEncode(c.text, c.alsoKept), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace oblanto
