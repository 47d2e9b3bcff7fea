// What a menu sends to another player and what it makes of the answer: the host it accepts, the
// addresses and bodies it builds, and the answers it takes or drops whole.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "menu/model/remote_menu_item.h"
#include "menu/model/remote_menu_request.h"

namespace oblanto {
namespace {

// Each row gives raw text and the host validMenuHost makes of it, nullopt meaning refused. White
// space around the text is trimmed and the brackets of an IPv6 literal go, so "[fd00::2]" becomes
// "fd00::2". Text with a port, path, query, fragment or user part is refused outright, not cut
// down to the host inside it.
TEST(RemoteMenuRequest, HostsAreNamesOrAddressesAndNothingMore) {
  struct Row {
    const char* text;
    std::optional<std::string> host;
  } rows[] = {
      {"127.0.0.1", "127.0.0.1"},  {"player-7.local", "player-7.local"},
      {" 10.0.0.2\n", "10.0.0.2"}, {"::1", "::1"},
      {"[fd00::2]", "fd00::2"},    {"evil.example/x?", std::nullopt},
      {"a@b", std::nullopt},       {"[::1]:9", std::nullopt},
      {"host:8005", std::nullopt}, {"host#frag", std::nullopt},
      {"host?q", std::nullopt},    {"", std::nullopt},
      {"   ", std::nullopt},       {"{{host}}", std::nullopt},
      {"[not-v6]", std::nullopt},  {"-lead.example", std::nullopt},
  };
  // Both sides are optionals, so one comparison covers the accepted text and the refusal alike.
  for (const Row& row : rows) EXPECT_EQ(validMenuHost(row.text), row.host) << row.text;
}

// An IPv6 host gets back the brackets that validMenuHost takes off, since the port could not be
// told from the address without them. The id is percent-encoded, otherwise its "&" or "#" would
// end the query value early. An empty id still gives a URL, ending in "id=".
TEST(RemoteMenuRequest, AddressesHaveTheFixedPortAndPathAndAnEncodedId) {
  struct Row {
    const char* host;
    const char* id;
    const char* url;
  } rows[] = {
      {"10.0.0.2", "s1", "http://10.0.0.2:8005/getIcon?id=s1"},
      {"fd00::2", "s1", "http://[fd00::2]:8005/getIcon?id=s1"},
      {"player", "a&b=c#d e/f", "http://player:8005/getIcon?id=a%26b%3Dc%23d%20e%2Ff"},
      {"player", "", "http://player:8005/getIcon?id="},
  };
  for (const Row& row : rows) EXPECT_EQ(iconUrlText(row.host, row.id), row.url) << row.id;
  EXPECT_EQ(pathOf(WebserviceType::play), "play");
  EXPECT_EQ(pathOf(WebserviceType::getMenuInformation), "getMenuInformation");
}

// The levels travel as numbers: slide is 1, program 3, channel 4. Quotes inside a target must
// survive the trip through JSON, which is why the body is parsed again before it is compared.
TEST(RemoteMenuRequest, BodiesCarryTheLevelAsAnIntegerAndTheIdAsText) {
  const auto menu = nlohmann::json::parse(menuInformationBody("Lobby \"A\"", PlaylistLevel::program));
  EXPECT_EQ(menu, (nlohmann::json{{"target", "Lobby \"A\""}, {"level", 3}}));
  // This check is needed beside the comparison above, because nlohmann::json holds 3 and 3.0 to be
  // equal.
  EXPECT_TRUE(menu["level"].is_number_integer());
  EXPECT_EQ(nlohmann::json::parse(menuInformationBody("c", PlaylistLevel::channel))["level"], 4);
  EXPECT_EQ(nlohmann::json::parse(menuInformationBody("s", PlaylistLevel::slide))["level"], 1);
  // In a body the id stays as it is; the percent-encoding belongs to the picture URL.
  EXPECT_EQ(nlohmann::json::parse(playBody("a&b")), (nlohmann::json{{"id", "a&b"}}));
  // Bytes that are no UTF-8 in the configuration still give JSON.
  EXPECT_FALSE(nlohmann::json::parse(playBody("\xff"), nullptr, false).is_discarded());
}

// One entry as JSON with the five required keys, less the one named in `omit`. Erasing a key that
// is not there does nothing, so entry("") gives the whole entry.
std::string entry(const char* omit) {
  nlohmann::json e = {{"comment", "c"}, {"duration", "00:00:10"}, {"name", "N"}, {"id", "i"}, {"aspectRatio", 0.5}};
  e.erase(omit);
  return e.dump();
}

// One bad entry costs the whole answer: in the "no aspectRatio" row a good entry comes first and
// is lost too. The host is the optional key, yet once given it must be text. Empty texts and an
// empty list are fine; what counts is that the keys are there with the right type.
TEST(RemoteMenuAnswer, AMissingKeyDropsTheWholeAnswer) {
  struct Row {
    const char* name;
    std::string json;
    bool taken;
  } rows[] = {
      {"whole", R"({"headline":"H","items":[)" + entry("") + "]}", true},
      {"empty headline and no items", R"({"headline":"","items":[]})", true},
      {"host may be absent or given",
       R"({"headline":"H","items":[{"comment":"","duration":"","name":"n","id":"i",)"
       R"("host":"elsewhere","aspectRatio":1}]})",
       true},
      {"no aspectRatio", R"({"headline":"H","items":[)" + entry("") + "," + entry("aspectRatio") + "]}", false},
      {"no comment", R"({"headline":"H","items":[)" + entry("comment") + "]}", false},
      {"no duration", R"({"headline":"H","items":[)" + entry("duration") + "]}", false},
      {"no name", R"({"headline":"H","items":[)" + entry("name") + "]}", false},
      {"no id", R"({"headline":"H","items":[)" + entry("id") + "]}", false},
      {"no headline", R"({"items":[]})", false},
      {"no items", R"({"headline":"H"})", false},
      {"aspectRatio as text",
       R"({"headline":"H","items":[{"comment":"","duration":"","name":"n","id":"i",)"
       R"("aspectRatio":"1"}]})",
       false},
      {"host as number",
       R"({"headline":"H","items":[{"comment":"","duration":"","name":"n","id":"i","host":1,)"
       R"("aspectRatio":1}]})",
       false},
      {"an entry that is no object", R"({"headline":"H","items":[1]})", false},
      {"HTML", "<html><body>404</body></html>", false},
      {"empty", "", false},
      {"array", "[]", false},
      {"cut off", R"({"headline":"H","items":[)", false},
  };
  for (const Row& row : rows) EXPECT_EQ(decodeMenuInformation(row.json).has_value(), row.taken) << row.name;
}

// The limit itself is still taken. One entry more refuses the answer as a whole; the list is not
// shortened to fit.
TEST(RemoteMenuAnswer, AtMostAThousandEntries) {
  auto answer = [](std::size_t n) {
    std::string json = R"({"headline":"H","items":[)";
    // The comma goes before an entry, except the first, so the list has no trailing comma that
    // would spoil the JSON.
    for (std::size_t i = 0; i < n; ++i) json += (i ? "," : "") + entry("");
    return json + "]}";
  };
  EXPECT_EQ(decodeMenuInformation(answer(kMenuInformationEntryLimit))->items.size(), kMenuInformationEntryLimit);
  EXPECT_FALSE(decodeMenuInformation(answer(kMenuInformationEntryLimit + 1)));
}

// The item is given no host, and the encoded text must then not hold the key. Searching the whole
// text works since no value here contains that word.
TEST(RemoteMenuAnswer, EncodedAndDecodedAlike) {
  RemoteMenuItem item;
  item.comment = "tall";
  item.duration = "00:00:20";
  item.name = "Evening \"late\"";
  item.id = "p2";
  // 1080 / 1920 is 9/16, which a double holds exactly, so the ratio comes back equal and can be
  // found as "0.5625" in the text.
  item.aspectRatio = 1080.0 / 1920.0;
  const MenuInformation information{"Lobby", {item}};
  const std::string json = encodeMenuInformation(information);
  EXPECT_EQ(json.find("host"), std::string::npos);
  EXPECT_EQ(decodeMenuInformation(json), information);
  EXPECT_NE(json.find("0.5625"), std::string::npos);
}

// Without a host, or with one that is no valid host, there is no picture address at all.
TEST(PeerMenuItemTest, ThePictureComesFromTheEntrysHostAndOddRatiosAreWide) {
  RemoteMenuItem record;
  record.id = "a&b";
  EXPECT_EQ(PeerMenuItem(record).iconURL(), std::nullopt);
  record.host = "10.0.0.2";
  EXPECT_EQ(PeerMenuItem(record).iconURL(), "http://10.0.0.2:8005/getIcon?id=a%26b");
  record.host = "evil.example/x?";
  EXPECT_EQ(PeerMenuItem(record).iconURL(), std::nullopt);
  // Zero, negative, huge and tiny ratios are of no use for a layout; the item answers with the
  // default ratio in their place.
  for (double ratio : {0.0, -1.0, 1e300, 1e-9}) {
    record.aspectRatio = ratio;
    EXPECT_DOUBLE_EQ(PeerMenuItem(record).aspectRatio(), kDefaultMenuAspectRatio) << ratio;
  }
  record.aspectRatio = 0.5625;
  EXPECT_DOUBLE_EQ(PeerMenuItem(record).aspectRatio(), 0.5625);
}

}  // namespace
}  // namespace oblanto
