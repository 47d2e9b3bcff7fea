/*
 * Checks a proxy record's decoding from JSON text and its encoding back, comparing whole records
 * so that a lost or swapped field shows.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "playlist/model/proxy_configuration.h"

namespace oblanto {
namespace {

TEST(ProxyConfiguration, DecodesTheFiveKeys) {
  const auto proxy = decodeProxyConfiguration(
      R"({"host":"proxy.example.org","username":"u","password":"p","port":3128,"excluded":"a.example,b.example"})");
  ASSERT_TRUE(proxy);
  EXPECT_EQ(*proxy, (ProxyConfiguration{"proxy.example.org", "u", "p", 3128, "a.example,b.example"}));

  // Empty texts and port 0 still decode: a key must be present, but its value may be empty.
  const auto off = decodeProxyConfiguration(R"({"host":"","username":"","password":"","port":0,"excluded":""})");
  ASSERT_TRUE(off);
  EXPECT_EQ(off->host, "");
}

TEST(ProxyConfiguration, MissingOrMistypedKeysFailTheRecord) {
  // The port 18446744073709551615 is 2^64 - 1, which the JSON library still reads as an unsigned
  // integer, so checking for an integer alone would let it through. The last two rows do not parse
  // at all and must also give a false result, since an escaping exception would fail the test.
  const char* answers[] = {
      R"({"host":"h","username":"u","password":"p","port":"3128","excluded":""})",  // port as text
      R"({"host":"h","username":"u","password":"p","port":3128.5,"excluded":""})",
      R"({"host":"h","username":"u","password":"p","port":true,"excluded":""})",
      R"({"host":"h","username":"u","password":"p","port":18446744073709551615,"excluded":""})",
      R"({"host":"h","username":"u","password":"p","excluded":""})",
      R"({"host":"h","username":"u","port":1,"excluded":""})",
      R"({"host":null,"username":"u","password":"p","port":1,"excluded":""})",
      R"({"host":"h","username":"u","password":"p","port":1,"excluded":["a"]})",
      R"(["h","u","p",1,""])",
      R"({"host":"h")",
      "",
  };
  for (const char* answer : answers) {
    EXPECT_FALSE(decodeProxyConfiguration(answer)) << answer;
  }
}

TEST(ProxyConfiguration, EncodesTheKeysInOrder) {
  // The plain json type sorts keys by name and would put "excluded" first; ordered_json keeps
  // insertion order, which the text comparison below relies on.
  const nlohmann::ordered_json json = ProxyConfiguration{"h", "u", "p", 8080, "x,y"};
  EXPECT_EQ(json.dump(), R"({"host":"h","username":"u","password":"p","port":8080,"excluded":"x,y"})");
  EXPECT_EQ(decodeProxyConfiguration(json.dump()), (ProxyConfiguration{"h", "u", "p", 8080, "x,y"}));
}

}  // namespace
}  // namespace oblanto
