// The local API's rules without a server: number forms, words, queries, log texts, who may call.

#include <gtest/gtest.h>

#include "api/model/api_access.h"
#include "api/model/api_routes.h"
#include "api/model/number_forms.h"
#include "api/model/request_dispatch.h"
#include "api/model/route_word.h"

namespace oblanto {
namespace {

TEST(ApiNumberForms, WholeNumbers) {
  struct Row {
    const char* text;
    std::optional<std::int64_t> value;
  } rows[] = {{"50", 50},
              {"+50", 50},
              {"-0", 0},
              {"-12", -12},
              {"", std::nullopt},
              {"+", std::nullopt},
              {" 5", std::nullopt},
              {"5 ", std::nullopt},
              {"5.0", std::nullopt},
              {"1e2", std::nullopt},
              {"0x10", std::nullopt},
              {"9223372036854775807", INT64_MAX},
              {"-9223372036854775808", INT64_MIN},
              {"9223372036854775808", std::nullopt}};
  for (const Row& row : rows) EXPECT_EQ(parseWholeNumber(row.text), row.value) << row.text;
}

TEST(ApiNumberForms, DecimalNumbersAreFiniteOnly) {
  struct Row {
    const char* text;
    std::optional<double> value;
  } rows[] = {{"2", 2.0},
              {"+2.5", 2.5},
              {"-90", -90.0},
              {"1e3", 1000.0},
              {"0x10", 16.0},
              {".5", 0.5},
              {" 45", std::nullopt},
              {"45 ", std::nullopt},
              {"abc", std::nullopt},
              {"", std::nullopt},
              {"nan", std::nullopt},
              {"inf", std::nullopt},
              {"-infinity", std::nullopt},
              {"1e999", std::nullopt}};
  for (const Row& row : rows) EXPECT_EQ(parseFiniteDouble(row.text), row.value) << row.text;
  EXPECT_EQ(parseFiniteFloat("1e39"), std::nullopt);
  EXPECT_EQ(parseFiniteFloat("10"), 10.0f);
}

TEST(ApiNumberForms, LevelsReadBackAsShortestText) {
  EXPECT_EQ(shortestFloatText(1.0f * 100.0f), "100.0");
  EXPECT_EQ(shortestFloatText(0.5f * 100.0f), "50.0");
  EXPECT_EQ(shortestFloatText(0.33f * 100.0f), "33.0");
  EXPECT_EQ(shortestFloatText((15.0f / 100.0f) * 100.0f), "15.000001");
  EXPECT_EQ(shortestFloatText((60.0f / 100.0f) * 100.0f), "60.000004");
}

TEST(ApiRouteWords, MatchIgnoringCaseAndOnlyLetters) {
  EXPECT_EQ(routeWordFrom("getMenuInformation"), RouteWord::getmenuinformation);
  EXPECT_EQ(routeWordFrom("GETVOLUME"), RouteWord::getvolume);
  EXPECT_EQ(routeWordFrom("play "), std::nullopt);
  EXPECT_EQ(routeWordFrom("pl-ay"), std::nullopt);
  EXPECT_EQ(routeWordFrom(""), std::nullopt);
  EXPECT_EQ(handlerOf(RouteWord::next), RouteWord::skip);
  EXPECT_EQ(handlerOf(RouteWord::prev), RouteWord::previous);
  EXPECT_EQ(handlerOf(RouteWord::setvolume), RouteWord::volume);
  int words = 0;
  for (int i = 0; i <= static_cast<int>(RouteWord::listflingotargets); ++i, ++words)
    EXPECT_EQ(routeWordFrom(toString(static_cast<RouteWord>(i))), static_cast<RouteWord>(i));
  EXPECT_EQ(words, 41);
}

TEST(ApiQueries, DecodedLowerCasedLastWins) {
  EXPECT_EQ(parseQueryText("Name=A%20B&x&level=+50", false),
            (nlohmann::json{{"name", "A B"}, {"x", ""}, {"level", "+50"}}));
  EXPECT_EQ(parseQueryText("a=1&A=2", false), (nlohmann::json{{"a", "2"}}));
  EXPECT_EQ(parseQueryText("MyVar=1", true), (nlohmann::json{{"MyVar", "1"}}));
  EXPECT_EQ(parseQueryText("&&=x&k=%zz%4", false), (nlohmann::json{{"k", "%zz%4"}}));
  EXPECT_EQ(parseQueryText("k=%C3%A9%FF", false), (nlohmann::json{{"k", "\xC3\xA9\xEF\xBF\xBD"}}));
}

TEST(ApiLogText, CutAndWithoutControlCharacters) {
  EXPECT_EQ(loggable("a\nb\x1b[31m"), "a?b?[31m");
  EXPECT_EQ(loggable(std::string(500, 'x')).size(), 200u);
  EXPECT_EQ(loggable(std::string(300, '\xC3') + ""), loggable(std::string(300, '\xC3')));  // invalid bytes: no crash
  const std::string e = "\xC3\xA9";
  std::string many;
  for (int i = 0; i < 300; ++i) many += e;
  EXPECT_EQ(loggable(many).size(), 400u);
  EXPECT_EQ(firstCharacters(many, 256).size(), 512u);
  EXPECT_EQ(firstCharacters("abc", 256), "abc");
}

TEST(ApiAccess, LoopbackAndConstantTimeTokens) {
  EXPECT_TRUE(isLoopbackAddress("127.0.0.1"));
  EXPECT_TRUE(isLoopbackAddress("127.1.2.3"));
  EXPECT_TRUE(isLoopbackAddress("::1"));
  EXPECT_FALSE(isLoopbackAddress("10.0.0.5"));
  EXPECT_FALSE(isLoopbackAddress("::ffff:10.0.0.5"));
  EXPECT_FALSE(isLoopbackAddress("localhost"));
  EXPECT_TRUE(equalsInConstantTime("secret", "secret"));
  EXPECT_FALSE(equalsInConstantTime("secret", "secreT"));
  EXPECT_FALSE(equalsInConstantTime("secret", "secret2"));
  EXPECT_FALSE(equalsInConstantTime("", "x"));
}

TEST(ApiAccess, BearerSchemeIsCaseBlindTheTokenIsNot) {
  AccessPolicy policy{"T0k", {}};
  ApiRequest request;
  request.remoteHost = "10.0.0.5";
  for (const auto& [header, allowed] : std::vector<std::pair<std::string, bool>>{{"Bearer T0k", true},
                                                                                 {"bearer T0k", true},
                                                                                 {"Bearer  T0k ", true},
                                                                                 {"Bearer t0k", false},
                                                                                 {"Basic T0k", false},
                                                                                 {"T0k", false},
                                                                                 {"Bearer", false}}) {
    request.authorization = header;
    EXPECT_EQ(!refuseCaller(RouteWord::getvolume, request, policy, false).has_value(), allowed) << header;
  }
}

TEST(ApiAccess, HostsOfThisPlayer) {
  AccessPolicy policy{"", {"signage-7", "signage-7.local"}};
  ApiRequest request;
  for (const auto& [host, allowed] : std::vector<std::pair<std::string, bool>>{{"127.0.0.1:8005", true},
                                                                               {"10.1.2.3", true},
                                                                               {"[fe80::1]:8005", true},
                                                                               {"localhost", true},
                                                                               {"LOCALHOST.:8005", true},
                                                                               {"Signage-7:8005", true},
                                                                               {"signage-7.local", true},
                                                                               {"evil.example:8005", false},
                                                                               {"127.0.0.1.evil.example", false},
                                                                               {"", false},
                                                                               {"[::1", false}}) {
    request.host = host;
    EXPECT_EQ(!refuseBrowserRequest(request, policy).has_value(), allowed) << host;
  }
}

}  // namespace
}  // namespace oblanto
