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
  // A sign is optional, but every other character must be a digit, so nothing is trimmed. The last
  // rows sit on the edges of 64 bits: one past the maximum gives nullopt instead of wrapping, and
  // the minimum must parse although its magnitude does not fit a positive int64.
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
  // Unlike parseWholeNumber this form takes hexadecimal, so "0x10" is 16. Text that overflows to
  // infinity, such as 1e999, is refused just like a written "inf".
  for (const Row& row : rows) EXPECT_EQ(parseFiniteDouble(row.text), row.value) << row.text;
  // 1e39 is a fine double but lies above the largest float, about 3.4e38, so the range has to be
  // checked for the narrower type as well.
  EXPECT_EQ(parseFiniteFloat("1e39"), std::nullopt);
  EXPECT_EQ(parseFiniteFloat("10"), 10.0f);
}

TEST(ApiNumberForms, LevelsReadBackAsShortestText) {
  EXPECT_EQ(shortestFloatText(1.0f * 100.0f), "100.0");
  EXPECT_EQ(shortestFloatText(0.5f * 100.0f), "50.0");
  EXPECT_EQ(shortestFloatText(0.33f * 100.0f), "33.0");
  // 15/100 has no exact float, and multiplying back by 100 lands just above 15. The text shows
  // that neighbour with as few digits as still read back to the same float, so a level set as 15
  // is not reported as "15.0".
  EXPECT_EQ(shortestFloatText((15.0f / 100.0f) * 100.0f), "15.000001");
  EXPECT_EQ(shortestFloatText((60.0f / 100.0f) * 100.0f), "60.000004");
}

TEST(ApiRouteWords, MatchIgnoringCaseAndOnlyLetters) {
  EXPECT_EQ(routeWordFrom("getMenuInformation"), RouteWord::getmenuinformation);
  EXPECT_EQ(routeWordFrom("GETVOLUME"), RouteWord::getvolume);
  EXPECT_EQ(routeWordFrom("play "), std::nullopt);
  EXPECT_EQ(routeWordFrom("pl-ay"), std::nullopt);
  EXPECT_EQ(routeWordFrom(""), std::nullopt);
  // Some words are aliases that share another word's handler, while routeWordFrom still tells them
  // apart.
  EXPECT_EQ(handlerOf(RouteWord::next), RouteWord::skip);
  EXPECT_EQ(handlerOf(RouteWord::prev), RouteWord::previous);
  EXPECT_EQ(handlerOf(RouteWord::setvolume), RouteWord::volume);
  int words = 0;
  // The walk needs the enumerators to run from 0 without gaps and listflingotargets to be the
  // last. A word added after it would escape both the round trip and the count below.
  for (int i = 0; i <= static_cast<int>(RouteWord::listflingotargets); ++i, ++words)
    EXPECT_EQ(routeWordFrom(toString(static_cast<RouteWord>(i))), static_cast<RouteWord>(i));
  EXPECT_EQ(words, 41);
}

TEST(ApiQueries, DecodedLowerCasedLastWins) {
  // Only percent escapes are decoded: a plus stays a plus, so "+50" reaches the number parsers
  // with its sign. A name without an equals sign gets an empty text.
  EXPECT_EQ(parseQueryText("Name=A%20B&x&level=+50", false),
            (nlohmann::json{{"name", "A B"}, {"x", ""}, {"level", "+50"}}));
  // Names are lowered before duplicates are merged, so "A=2" replaces "a=1".
  EXPECT_EQ(parseQueryText("a=1&A=2", false), (nlohmann::json{{"a", "2"}}));
  // With true the names keep their case.
  EXPECT_EQ(parseQueryText("MyVar=1", true), (nlohmann::json{{"MyVar", "1"}}));
  // Empty pieces and a piece without a name are dropped, and broken escapes stay as they were
  // written.
  EXPECT_EQ(parseQueryText("&&=x&k=%zz%4", false), (nlohmann::json{{"k", "%zz%4"}}));
  // The byte FF can't occur in UTF-8 and becomes the replacement character EF BF BD. The JSON
  // library throws when it dumps invalid UTF-8, so the values have to be valid before they get
  // there.
  EXPECT_EQ(parseQueryText("k=%C3%A9%FF", false), (nlohmann::json{{"k", "\xC3\xA9\xEF\xBF\xBD"}}));
}

TEST(ApiLogText, CutAndWithoutControlCharacters) {
  // Line feed and escape each turn into a question mark, so a logged value can't start a line of
  // its own or colour a terminal.
  EXPECT_EQ(loggable("a\nb\x1b[31m"), "a?b?[31m");
  EXPECT_EQ(loggable(std::string(500, 'x')).size(), 200u);
  EXPECT_EQ(loggable(std::string(300, '\xC3') + ""), loggable(std::string(300, '\xC3')));  // invalid bytes: no crash
  const std::string e = "\xC3\xA9";
  std::string many;
  for (int i = 0; i < 300; ++i) many += e;
  // The limit counts characters, not bytes: 200 characters of two bytes make 400, and no cut falls
  // inside a character.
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
  // Only addresses count; a name is not resolved.
  EXPECT_FALSE(isLoopbackAddress("localhost"));
  EXPECT_TRUE(equalsInConstantTime("secret", "secret"));
  EXPECT_FALSE(equalsInConstantTime("secret", "secreT"));
  EXPECT_FALSE(equalsInConstantTime("secret", "secret2"));
  EXPECT_FALSE(equalsInConstantTime("", "x"));
}

TEST(ApiAccess, BearerSchemeIsCaseBlindTheTokenIsNot) {
  AccessPolicy policy{"T0k", 8005};
  TokenGuessLimit guesses;
  ApiRequest request;
  request.remoteHost = "10.0.0.5";
  request.host = "10.0.0.9:8005";
  // Spaces around the token are ignored, but the scheme must be there. The rows share one guess
  // limit, which works because the four refused ones stay below the ten failures that would block
  // this caller.
  for (const auto& [header, allowed] : std::vector<std::pair<std::string, bool>>{{"Bearer T0k", true},
                                                                                 {"bearer T0k", true},
                                                                                 {"Bearer  T0k ", true},
                                                                                 {"Bearer t0k", false},
                                                                                 {"Basic T0k", false},
                                                                                 {"T0k", false},
                                                                                 {"Bearer", false}}) {
    request.authorization = header;
    EXPECT_EQ(!refuseCaller(RouteWord::getvolume, request, policy, guesses, {}).has_value(), allowed) << header;
  }
}

// Without the token only a loopback connection naming the loopback with the port is answered:
// not a page that reaches this machine by its host name, one of its addresses, another spelling of
// the loopback, or a name that merely resolves to it.
TEST(ApiAccess, HostAndCallerWithoutAToken) {
  struct Row {
    const char* caller;
    std::optional<std::string> host;
    bool local;
  } rows[] = {
      {"127.0.0.1", "127.0.0.1:8005", true},
      {"127.0.0.1", "[::1]:8005", true},
      {"::1", "localhost:8005", true},
      {"127.4.5.6", "LocalHost:8005", true},
      {"::1", "127.0.0.1:8005", true},
      {"127.0.0.1", "127.0.0.1", false},
      {"127.0.0.1", "localhost", false},
      {"127.0.0.1", "127.0.0.1:80", false},
      {"127.0.0.1", "127.0.0.1:08005", false},
      {"127.0.0.1", "127.0.0.1:8005 ", false},
      {"127.0.0.1", "localhost.:8005", false},
      {"127.0.0.1", "app.localhost:8005", false},
      {"127.0.0.1", "[::ffff:127.0.0.1]:8005", false},
      {"127.0.0.1", "127.1:8005", false},
      {"127.0.0.1", "2130706433:8005", false},
      {"127.0.0.1", "0.0.0.0:8005", false},
      {"127.0.0.1", "[::]:8005", false},
      {"127.0.0.1", "127.0.0.2:8005", false},
      {"127.0.0.1", "signage-7:8005", false},
      {"127.0.0.1", "signage-7.local:8005", false},
      {"127.0.0.1", "10.1.2.3:8005", false},
      {"127.0.0.1", "[fe80::1]:8005", false},
      {"127.0.0.1", "evil.example:8005", false},
      {"127.0.0.1", "127.0.0.1.evil.example:8005", false},
      {"127.0.0.1", "", false},
      {"127.0.0.1", std::nullopt, false},
      {"10.0.0.5", "127.0.0.1:8005", false},
      {"10.0.0.5", "localhost:8005", false},
      {"::ffff:10.0.0.5", "[::1]:8005", false},
      {"fe80::1", "[::1]:8005", false},
  };
  for (const Row& row : rows) {
    ApiRequest request;
    request.remoteHost = row.caller;
    request.host = row.host;
    EXPECT_EQ(isLocalCaller(request, 8005), row.local) << row.caller << " " << row.host.value_or("(none)");
    TokenGuessLimit guesses;
    // Before the dispatch: local callers go on; others are refused while no token is set.
    const auto refusal = refuseCaller(std::nullopt, request, AccessPolicy{"", 8005}, guesses, {});
    // 0 stands for no refusal. The status is 403 here because no token exists that the caller
    // could show; below, with one set, it becomes 401.
    EXPECT_EQ(refusal ? refusal->status : 0, row.local ? 0 : 403) << row.caller << " " << row.host.value_or("(none)");
    // With a token set the others need it, and are answered with it.
    const auto missing = refuseCaller(std::nullopt, request, AccessPolicy{"T", 8005}, guesses, {});
    EXPECT_EQ(missing ? missing->status : 0, row.local ? 0 : 401);
    request.authorization = "Bearer T";
    // The right token admits every row, also those whose host text is foreign or absent.
    EXPECT_FALSE(refuseCaller(RouteWord::volume, request, AccessPolicy{"T", 8005}, guesses, {}));
  }
  // The port is compared with the one passed in, so a service on another port has its own valid
  // hosts.
  EXPECT_TRUE(isLoopbackHost("127.0.0.1:39123", 39123));
  EXPECT_FALSE(isLoopbackHost("127.0.0.1:8005", 39123));
}

TEST(ApiAccess, LocalIntegratorsShowTheTokenOnceOneIsSet) {
  ApiRequest request;
  request.remoteHost = "127.0.0.1";
  request.host = "127.0.0.1:8005";
  TokenGuessLimit guesses;
  struct Row {
    RouteWord word;
    std::string token;
    int status;
  } rows[] = {{RouteWord::getvolume, "", 0}, {RouteWord::getvolume, "T", 401},        {RouteWord::setvolume, "T", 401},
              {RouteWord::play, "T", 0},     {RouteWord::getmenuinformation, "T", 0}, {RouteWord::flingo, "", 0}};
  for (const Row& row : rows) {
    // Once a token is set, a local caller passes the check made without a word, but the word
    // decides again: reading or setting the volume needs the token, while play and the menu
    // information stay open.
    const auto refusal = refuseCaller(row.word, request, AccessPolicy{row.token, 8005}, guesses, {});
    EXPECT_EQ(refusal ? refusal->status : 0, row.status) << toString(row.word) << " " << row.token;
  }
}

TEST(ApiAccess, PeersAreTheLoopbackAndTheOwnSubnetsWithTheSecretWhenOneIsSet) {
  const std::vector<IpSubnet> own = {*parseIpSubnet("10.0.0.2/24"), *parseIpSubnet("fd00:1::2/64"),
                                     *parseIpSubnet("192.168.7.9/32")};
  struct Row {
    const char* caller;
    std::vector<IpSubnet> subnets;
    const char* secret;
    std::optional<std::string> bearer;
    int status;
    const char* host = nullptr;
  } rows[] = {
      {"127.0.0.1", {}, "", std::nullopt, 0},
      {"127.8.9.1", {}, "", std::nullopt, 0},
      {"::1", {}, "", std::nullopt, 0},
      // Over the loopback a peer names the loopback: a page of a renamed site does not.
      {"127.0.0.1", own, "", std::nullopt, 403, "evil.example:8005"},
      {"10.0.0.77", own, "", std::nullopt, 0},
      {"10.0.0.255", own, "", std::nullopt, 0},
      {"10.0.1.77", own, "", std::nullopt, 403},
      {"10.0.0.77", {}, "", std::nullopt, 403},
      {"fd00:1::99", own, "", std::nullopt, 0},
      {"fd00:2::99", own, "", std::nullopt, 403},
      {"192.168.7.9", own, "", std::nullopt, 0},
      {"192.168.7.10", own, "", std::nullopt, 403},
      {"not an address", own, "", std::nullopt, 403},
      // A default route's subnet makes no one a peer.
      {"8.8.8.8", {*parseIpSubnet("0.0.0.0/0")}, "", std::nullopt, 403},
      // With the secret set, every peer shows it, the loopback too.
      {"127.0.0.1", {}, "S3cret", std::nullopt, 401},
      {"127.0.0.1", {}, "S3cret", "Bearer S3cret", 0},
      {"10.0.0.77", own, "S3cret", "Bearer S3cret", 0},
      {"10.0.0.77", own, "S3cret", "bearer  S3cret ", 0},
      {"10.0.0.77", own, "S3cret", "Bearer s3cret", 401},
      {"10.0.0.77", own, "S3cret", "Basic S3cret", 401},
      {"10.0.0.77", own, "S3cret", std::nullopt, 401},
      {"10.0.1.77", own, "S3cret", "Bearer S3cret", 403},
  };
  for (const Row& row : rows) {
    ApiRequest request;
    request.remoteHost = row.caller;
    // Unless a row names a host, it gets one that suits its caller, so a refusal comes from the
    // address or the secret.
    request.host = row.host ? row.host : isLoopbackAddress(row.caller) ? "127.0.0.1:8005" : "10.0.0.2:8005";
    request.authorization = row.bearer;
    TokenGuessLimit guesses;
    const auto refusal = refusePeer(request, PeerPolicy{row.subnets, row.secret}, guesses, {});
    EXPECT_EQ(refusal ? refusal->status : 0, row.status) << row.caller << " " << row.secret;
  }
}

TEST(ApiAccess, SubnetsComeFromAnAddressAndItsMask) {
  EXPECT_EQ(subnetOf("10.0.0.2", "255.255.255.0"), parseIpSubnet("10.0.0.2/24"));
  EXPECT_EQ(subnetOf("fd00::2", "ffff:ffff:ffff:ffff::"), parseIpSubnet("fd00::2/64"));
  // A mask must be one run of set bits, so a hole in it gives no subnet. The next two also give
  // none: a mask of the other address family, and an address with an interface suffix.
  EXPECT_EQ(subnetOf("10.0.0.2", "255.0.255.0"), std::nullopt);
  EXPECT_EQ(subnetOf("10.0.0.2", "ffff::"), std::nullopt);
  EXPECT_EQ(subnetOf("fe80::1%eth0", "ffff:ffff:ffff:ffff::"), std::nullopt);
  // The prefix length is required and bounded by the family, 32 or 128 bits.
  for (const char* text : {"10.0.0.2", "10.0.0.2/33", "10.0.0.2/", "10.0.0.2/x", "::1/129", "host/8"})
    EXPECT_EQ(parseIpSubnet(text), std::nullopt) << text;
}

TEST(ApiAccess, WrongTokensAreLimitedPerCaller) {
  using namespace std::chrono_literals;
  const AccessPolicy policy{"T", 8005};
  TokenGuessLimit guesses;
  const TokenGuessLimit::Time start{};
  // The time is passed in, so minutes go by without waiting. Caller and host are both remote,
  // which leaves the token alone to decide; 200 stands for no refusal.
  auto ask = [&](const char* caller, const char* token, TokenGuessLimit::Time at) {
    ApiRequest request;
    request.remoteHost = caller;
    request.host = "player:8005";
    request.authorization = std::string("Bearer ") + token;
    const auto refusal = refuseCaller(std::nullopt, request, policy, guesses, at);
    return refusal ? refusal->status : 200;
  };
  // Ten wrong tokens in a minute: each answered 401; then 429 for a minute, the right token too.
  for (int i = 0; i < TokenGuessLimit::kMaxFailures; ++i) EXPECT_EQ(ask("10.0.0.5", "guess", start + i * 5s), 401);
  // The ten failures fell at 0, 5 and so on up to 45 s, so the block runs until 105 s.
  EXPECT_EQ(ask("10.0.0.5", "guess", start + 46s), 429);
  EXPECT_EQ(ask("10.0.0.5", "T", start + 50s), 429);
  EXPECT_EQ(ask("10.0.0.5", "T", start + 104s), 429);  // a minute from the tenth
  // Another caller is not held; the first is answered again after its minute.
  EXPECT_EQ(ask("10.0.0.6", "T", start + 50s), 200);
  // The wrong token at 46 s did not prolong the block; counted from there it would have lasted
  // until 106 s.
  EXPECT_EQ(ask("10.0.0.5", "T", start + 105s), 200);
  // Wrong tokens spread over more than a minute never block.
  for (int i = 0; i < 30; ++i) EXPECT_EQ(ask("10.0.0.7", "guess", start + i * 7s), 401);
  // At 7 s apart, any minute holds at most nine guesses, one below the limit.
  EXPECT_EQ(ask("10.0.0.7", "T", start + 211s), 200);
  // A missing token is no guess.
  ApiRequest bare;
  bare.remoteHost = "10.0.0.8";
  bare.host = "player:8005";
  // Twenty requests are twice the limit, yet the answer stays 401 and never turns into 429.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(refuseCaller(std::nullopt, bare, policy, guesses, start)->status, 401);
}

TEST(ApiAccess, AFloodOfGuessingAddressesIsForgotten) {
  using namespace std::chrono_literals;
  TokenGuessLimit guesses;
  const TokenGuessLimit::Time start{};
  // The tenth failure comes at 9 ms, so the block ends shortly after 60 s, between the two last
  // checks.
  for (int round = 0; round < TokenGuessLimit::kMaxFailures; ++round) guesses.failed("10.9.9.9", start + round * 1ms);
  ASSERT_TRUE(guesses.blocked("10.9.9.9", start + 1s));
  // Far more callers than it keeps: the blocked one stays blocked, memory stays bounded.
  for (std::size_t i = 0; i < 3 * TokenGuessLimit::kMaxCallers; ++i)
    guesses.failed("10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256), start + 2s);
  // Making room must not drop a blocked caller, or a flood from other addresses would lift its
  // block early.
  EXPECT_TRUE(guesses.blocked("10.9.9.9", start + 3s));
  EXPECT_FALSE(guesses.blocked("10.9.9.9", start + 61s));
}

}  // namespace
}  // namespace oblanto
