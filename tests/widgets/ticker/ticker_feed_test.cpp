// Feeds read by our parser, checked against feedparser field by field, and the ticker's mapping,
// literal-list and layout rules.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

#include "support/command_output.h"
#include "widgets/ticker/model/feed_document.h"
#include "widgets/ticker/model/ticker_feed.h"
#include "widgets/ticker/model/ticker_layout.h"

namespace oblanto {
namespace {

// Ends in a slash, so a bare file name can be appended for both readFile and oracle.
const std::string kFeeds = OBLANTO_SOURCE_DIR "/tests/fixtures/feeds/";

// Binary mode hands the parser the bytes as they are on disk. A file that can't be opened gives an
// empty string, so a mistyped name shows up later, in the caller's checks.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Runs the Python script on the same fixture and parses what it prints. The final false turns off
// exceptions: output that is not JSON becomes a discarded value, which the caller's is_object()
// check then reports.
nlohmann::json oracle(const std::string& file) {
  const std::string command = "/usr/bin/python3 " OBLANTO_SOURCE_DIR "/tests/widgets/ticker/feed_oracle.py " + kFeeds + file;
  return nlohmann::json::parse(testing::commandOutput(command), nullptr, false);
}

// A missing text and a blank one both become "", so the comparisons treat them alike. For "  a b
// \n" the first kept index is 2 and the last 4, so 4 - 2 + 1 = 3 characters remain: "a b".
std::string trim(const std::optional<std::string>& s) {
  if (!s) return {};
  const auto b = s->find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s->substr(b, s->find_last_not_of(" \t\r\n") - b + 1);
}

// A null from the script counts as an empty text, matching what trim makes of an absent field on
// our side.
std::string jtext(const nlohmann::json& j) { return j.is_string() ? trim(j.get<std::string>()) : std::string(); }

// What a ticker line shows of a text: tags removed, trimmed (markup is written differently by
// feedparser, which rewrites it).
std::string shown(const std::string& text) {
  // Both sides of a comparison go through this same cleaning, so the comparison says nothing about
  // the cleaning itself. The mapping tests further down compare its results with written-out
  // texts.
  FeedItem item(std::nullopt, text);
  return item.text.value_or("");
}

// Each fixture is read by our parser and by the script. The type our parser chose picks the
// branch, and the script's "kind" then confirms that choice before the entries are compared by
// position.
TEST(FeedDocument, ReadsWhatFeedparserReads) {
  for (const char* file : {"rss2.xml", "atom.xml", "rdf.xml", "feed.json", "single.xml"}) {
    SCOPED_TRACE(file);
    const FeedParseResult ours = parseFeedDocument(readFile(kFeeds + file));
    ASSERT_TRUE(ours.feed) << ours.error;
    const nlohmann::json theirs = oracle(file);
    ASSERT_TRUE(theirs.is_object()) << "the oracle gave no answer";
    // The answer is const, so operator[] can't add a missing key: the script has to print the keys
    // read below, with null or an empty list where an entry has nothing.
    const auto& entries = theirs["entries"];
    if (const auto* rss = std::get_if<RSSFeed>(&*ours.feed)) {
      EXPECT_EQ(theirs["kind"], "rss");
      // The sizes have to match before the loop, because one index walks both lists. ASSERT leaves
      // the test here instead of reading past the end of ours.
      ASSERT_EQ(rss->items.size(), entries.size());
      for (std::size_t i = 0; i < entries.size(); ++i) {
        const RSSItem& item = rss->items[i];
        const auto& e = entries[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(trim(item.title), jtext(e["title"]));
        EXPECT_EQ(shown(trim(item.description)), shown(jtext(e["summary"])));
        // Where the script lists no content, the optional must be unset on our side; an empty
        // string would not do.
        if (e["content"].empty()) {
          EXPECT_FALSE(item.contentEncoded);
        } else {
          ASSERT_TRUE(item.contentEncoded);
          EXPECT_EQ(shown(*item.contentEncoded), shown(jtext(e["content"][0])));
          // The raw markup is compared here, since shown() removes the tags and the picture's
          // address with them.
          EXPECT_EQ(imageAfterMarker(*item.contentEncoded), imageAfterMarker(e["content"][0].get<std::string>()));
        }
        if (e["enclosures"].empty()) {
          EXPECT_FALSE(item.enclosure);
        } else {
          ASSERT_TRUE(item.enclosure);
          EXPECT_EQ(item.enclosure->url.value_or(""), jtext(e["enclosures"][0]["url"]));
          // feedparser lower-cases the type; the ticker compares it as written.
          std::string type = item.enclosure->type.value_or("");
          // The cast matters for bytes above 127: where char is signed they are negative, and
          // tolower is undefined for such values.
          for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
          EXPECT_EQ(type, jtext(e["enclosures"][0]["type"]));
        }
        // Addresses are compared in document order, and one that is absent on our side counts as
        // an empty text.
        ASSERT_EQ(item.mediaContentURLs.size(), e["media"].size());
        for (std::size_t m = 0; m < item.mediaContentURLs.size(); ++m)
          EXPECT_EQ(item.mediaContentURLs[m].value_or(""), jtext(e["media"][m]));
      }
    } else if (const auto* atom = std::get_if<AtomFeed>(&*ours.feed)) {
      EXPECT_EQ(theirs["kind"], "atom");
      ASSERT_EQ(atom->entries.size(), entries.size());
      for (std::size_t i = 0; i < entries.size(); ++i) {
        const AtomEntry& entry = atom->entries[i];
        const auto& e = entries[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(trim(entry.title), jtext(e["title"]));
        // hasContent keeps an entry without content apart from one whose content is empty. The
        // mapping treats them differently: it keeps the first and skips the second.
        EXPECT_EQ(entry.hasContent, !e["content"].empty());
        // The list is tested first, because an empty one has no element 0 to read.
        const std::string value = e["content"].empty() ? "" : e["content"][0].get<std::string>();
        EXPECT_EQ(shown(entry.content.value_or("")), shown(value));
        EXPECT_EQ(imageAfterMarker(entry.content.value_or("")), imageAfterMarker(value));
      }
    } else {
      // The two other types were ruled out above. If the variant held yet another one, std::get
      // would throw and the test would fail.
      const auto& json = std::get<JSONFeed>(*ours.feed);
      EXPECT_EQ(theirs["kind"], "json");
      // The item list is optional in our JSON type, so it has to be there before it is
      // dereferenced below.
      ASSERT_TRUE(json.items);
      ASSERT_EQ(json.items->size(), entries.size());
      for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(trim((*json.items)[i].title), jtext(entries[i]["title"]));
        EXPECT_EQ(trim((*json.items)[i].contentText), jtext(entries[i]["summary"]));
      }
    }
  }
}

TEST(FeedDocument, RefusesWhatIsNoFeed) {
  struct Case {
    std::string name;
    std::string body;
    std::string reason;
  };
  // A hundred thousand open brackets ask for as many levels. The expected reason speaks of
  // nesting, not of broken JSON, so the depth limit must be met before the missing closing
  // brackets are noticed.
  std::string deep(100000, '[');
  // The cases come in pairs that separate the checks. A page that parses as XML is "not a feed",
  // one that doesn't is "not well-formed". Likewise {"version": 2} is sound JSON of another kind,
  // while the last body has a fitting version but breaks off after the comma.
  const std::vector<Case> cases = {
      {"html page", readFile(kFeeds + "page.html"), "not well-formed XML"},
      {"well-formed html", "<html><body><p>hello</p></body></html>", "not a feed"},
      {"truncated", readFile(kFeeds + "truncated.xml"), "not well-formed XML"},
      {"entity definitions", readFile(kFeeds + "laughs.xml"), "defines entities"},
      {"empty", "  \n", "empty"},
      {"deep json", deep, "nested deeper"},
      {"json of another kind", R"({"version": 2, "items": []})", "not a JSON Feed"},
      {"broken json", R"({"version": "https://jsonfeed.org/version/1", )", "not well-formed JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FeedParseResult r = parseFeedDocument(c.body);
    EXPECT_FALSE(r.feed);
    // Looks for a part of the message, so an error may carry further detail such as a position.
    EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
  }
}

// The prefix "content" is bound to an unrelated namespace here and "c" to the RSS content module,
// so a parser going by prefixes would return "wrong". The picture also sits inside a media:group,
// one level below the item, and must still be found.
TEST(FeedDocument, MatchesVocabulariesByNamespaceNotPrefix) {
  const std::string body = R"(<rss version="2.0" xmlns:c="http://purl.org/rss/1.0/modules/content/"
      xmlns:content="urn:other" xmlns:media="http://search.yahoo.com/mrss/"><channel>
      <item><title>A</title><content:encoded>wrong</content:encoded><c:encoded>right</c:encoded>
      <media:group><media:content url="http://h/in-group.jpg"/></media:group></item></channel></rss>)";
  const FeedParseResult r = parseFeedDocument(body);
  ASSERT_TRUE(r.feed) << r.error;
  const RSSItem& item = std::get<RSSFeed>(*r.feed).items.at(0);
  EXPECT_EQ(item.contentEncoded, "right");
  ASSERT_EQ(item.mediaContentURLs.size(), 1u);
  EXPECT_EQ(item.mediaContentURLs[0], "http://h/in-group.jpg");
}

TEST(TickerFeed, TellsAddressesFromLiteralLists) {
  struct Case {
    std::string url;
    std::optional<std::string> separator;
    bool feed;
    std::vector<std::string> titles;
  };
  // "a - b - c" is cut at the bare hyphen, so the blanks stay in the titles. The empty piece
  // between two bars gives no item, and an empty separator leaves the text whole. "ä" is two bytes
  // and is matched as a unit. A web scheme alone makes no address: a blank in the host or a
  // missing host turns the text into a literal list.
  const std::vector<Case> cases = {
      {"a - b - c", std::nullopt, false, {"a ", " b ", " c"}},
      {"a-b-c", std::nullopt, false, {"a", "b", "c"}},
      {"one|two||three", "|;", false, {"one", "two", "three"}},
      {"one;two", "", false, {"one;two"}},
      {"x\xC3\xA4y\xC3\xA4z", "\xC3\xA4-", false, {"x", "y", "z"}},
      {"https://news.example/feed.xml", std::nullopt, true, {}},
      {"HTTP://news.example:8080/rss?x=1&y=2", std::nullopt, true, {}},
      {"ftp://news.example/feed.xml", std::nullopt, false, {"ftp://news.example/feed.xml"}},
      {"https://news example/feed", std::nullopt, false, {"https://news example/feed"}},
      {"http:///nohost", "#", false, {"http:///nohost"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(isFeedAddress(c.url), c.feed);
    // An address has no literal titles to compare; its row ends with the check above.
    if (c.feed) continue;
    // The separator goes through tickerSeparator as the element gives it, unset or empty, so its
    // default is tested along with the splitting.
    const FeedItems items = literalFeedItems(c.url, tickerSeparator(c.separator));
    ASSERT_EQ(items.size(), c.titles.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i]->title, c.titles[i]);
      EXPECT_FALSE(items[i]->text);
    }
  }
}

TEST(TickerFeed, MapsAtomEntries) {
  const FeedParseResult r = parseFeedDocument(readFile(kFeeds + "atom.xml"));
  ASSERT_TRUE(r.feed);
  // The flag is false, yet the second entry below is expected to have its picture. For RSS items
  // the same flag holds pictures and videos back.
  const FeedItems items = mapFeed(*r.feed, false);
  // Without content: kept, no text; content without the marker: skipped; with it: the picture;
  // an empty content: skipped.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->title, "Council meets.");
  EXPECT_FALSE(items[0]->text);
  EXPECT_EQ(items[1]->title, "New bridge.");
  // The three bytes at the end are the UTF-8 ellipsis. The double blank is part of the expected
  // text too, so a change that collapses blanks would show here.
  EXPECT_EQ(items[1]->text, "The bridge  is open\xE2\x80\xA6");
  EXPECT_EQ(items[1]->imageURL, "http://127.0.0.1/bridge.png");
}

TEST(TickerFeed, MapsRSSItemsWithAndWithoutPictures) {
  FeedParseResult r = parseFeedDocument(readFile(kFeeds + "rss2.xml"));
  ASSERT_TRUE(r.feed);
  auto& rss = std::get<RSSFeed>(*r.feed);
  // The length is set by hand on the parsed feed. As rss refers into r, both mappings below see
  // it, and the one with media must carry it over to the item.
  rss.items[2].videoDuration = 12.5;
  const FeedItems plain = mapFeed(*r.feed, false);
  ASSERT_EQ(plain.size(), 6u);
  // With the flag false, no item may keep a picture or a video, whatever its feed entry names.
  for (const auto& item : plain) {
    EXPECT_FALSE(item->imageURL);
    EXPECT_FALSE(item->videoURL);
  }
  EXPECT_EQ(plain[0]->title, "Ferry runs again.");
  EXPECT_EQ(plain[0]->text, "The morning ferry is back\xE2\x80\xA6");
  EXPECT_EQ(plain[1]->title, "Market opens?");
  EXPECT_EQ(plain[1]->text, "Stalls from eight.");
  EXPECT_EQ(plain[5]->title, ".");

  // From here on this local hides the helper function of the same name. It holds the same six
  // items, now mapped with their media.
  const FeedItems shown = mapFeed(*r.feed, true);
  ASSERT_EQ(shown.size(), 6u);
  EXPECT_EQ(shown[1]->imageURL, "http://127.0.0.1/market.jpg");
  EXPECT_EQ(shown[2]->videoURL, "http://127.0.0.1/regatta%20clip.mp4");
  EXPECT_EQ(shown[2]->duration, 12.5);
  EXPECT_FALSE(shown[2]->imageURL);
  // "Video/MP4" is no video: the item falls through to its content:encoded picture.
  EXPECT_FALSE(shown[3]->videoURL);
  EXPECT_EQ(shown[3]->imageURL, "http://127.0.0.1/still.png");
  // media:content comes before the enclosure.
  EXPECT_EQ(shown[4]->imageURL, "http://127.0.0.1/lighthouse.jpg");
  EXPECT_FALSE(shown[5]->imageURL);

  // The address lookup follows the mapping's rules when called directly: the third item has a
  // video with the flag and none without it, and the fourth has none because its type differs in
  // case.
  EXPECT_EQ(rssVideoAddress(rss.items[2], true), "http://127.0.0.1/regatta%20clip.mp4");
  EXPECT_FALSE(rssVideoAddress(rss.items[2], false));
  EXPECT_FALSE(rssVideoAddress(rss.items[3], true));
}

// With one item nextTickerIndex stays at 0; listing the item twice gives the index a second place
// to go to. Feeds and literal lists follow the same rule, and an empty list stays empty.
TEST(TickerFeed, ListsASingleItemTwice) {
  for (const char* file : {"single.xml"}) {
    const FeedParseResult r = parseFeedDocument(readFile(kFeeds + file));
    ASSERT_TRUE(r.feed);
    FeedItems items = mapFeed(*r.feed, false);
    applySingleItemRule(items);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], items[1]);
  }
  FeedItems literal = literalFeedItems("alone", "-");
  applySingleItemRule(literal);
  ASSERT_EQ(literal.size(), 2u);
  EXPECT_EQ(literal[0], literal[1]);
  FeedItems none;
  applySingleItemRule(none);
  EXPECT_TRUE(none.empty());
}

// The address runs from the double quote after src= to the next one. In the second case a quote
// directly after the first is passed over. Single quotes don't match, and a text that ends right
// after the opening quote gives nothing.
TEST(TickerFeed, FindsThePictureAfterTheMarker) {
  EXPECT_EQ(imageAfterMarker(R"(<img src="a.png" alt="x">)"), "a.png");
  EXPECT_EQ(imageAfterMarker(R"(src=""b.png")"), "b.png");
  EXPECT_FALSE(imageAfterMarker(R"(<img src='a.png'>)"));
  EXPECT_FALSE(imageAfterMarker(R"(src=")"));
}

TEST(TickerLayout, PicksTheLayoutByFrameAndStyle) {
  struct Case {
    bool brenwick;
    double w, h, positionHeight;
    TickerLayout want;
  };
  // 1920 by 1080 is 1.78 times as wide as high and gets the wide layout, 1920 by 1200 with 1.6 the
  // stacked one. The fourth frame has 6.4 but a position height of 0.6, and is stacked too. In the
  // last row the style wins over a portrait frame.
  for (const Case& c : std::vector<Case>{{false, 1920, 1080, 0.2, TickerLayout::wide},
                                         {false, 1920, 1200, 0.2, TickerLayout::stacked},
                                         {false, 1080, 1920, 0.2, TickerLayout::portrait},
                                         {false, 1920, 300, 0.6, TickerLayout::stacked},
                                         {true, 1080, 1920, 0.2, TickerLayout::brenwick}}) {
    EXPECT_EQ(tickerLayout(c.brenwick, c.w, c.h, c.positionHeight), c.want) << c.w << "x" << c.h;
  }
  std::vector<MetaType> meta(1);
  meta[0].name = "STYLE";
  meta[0].value = "BrenWick";
  EXPECT_TRUE(isBrenwickStyle(meta));
  // An entry with an empty value now stands before the matching one and must not end the search.
  // Once pop_back removes the matching entry, the empty one alone doesn't count as the style.
  meta.insert(meta.begin(), MetaType{std::string("3"), "style", std::string()});
  EXPECT_TRUE(isBrenwickStyle(meta));
  meta.pop_back();
  EXPECT_FALSE(isBrenwickStyle(meta));
}

// An item's own length comes first, then the transition's speed plus one second (4 + 1 = 5), then
// 7 seconds. The index wraps after the last item, and one already past the end, such as 5 of 3,
// goes to 0 as well.
TEST(TickerLayout, KeepsEachItemItsTime) {
  TransitionType speed4;
  speed4.speed = 4;
  EXPECT_EQ(tickerInterval(3.0, std::nullopt), 3.0);
  EXPECT_EQ(tickerInterval(std::nullopt, std::nullopt), 7.0);
  EXPECT_EQ(tickerInterval(std::nullopt, speed4), 5.0);
  EXPECT_EQ(nextTickerIndex(0, 1), 0);
  EXPECT_EQ(nextTickerIndex(1, 3), 2);
  EXPECT_EQ(nextTickerIndex(2, 3), 0);
  EXPECT_EQ(nextTickerIndex(5, 3), 0);
}

TEST(TickerLayout, ChangesCardsByTheAnimation) {
  // Returns an optional because the functions under test also accept an element without any
  // animation, tried below with std::nullopt.
  auto animation = [](std::optional<animationType> type, std::optional<directionType> direction) {
    TransitionType t;
    t.type = type;
    t.direction = direction;
    return std::optional<TransitionType>(t);
  };
  EXPECT_TRUE(tickerCardChange(animation(animationType::noAnimation, std::nullopt)).immediate);
  const auto fade = tickerCardChange(animation(animationType::fade, std::nullopt));
  EXPECT_TRUE(fade.fadesIn && fade.fadesOut);
  EXPECT_EQ(fade.fromX, 0);
  const auto moveRight = tickerCardChange(animation(animationType::movein, directionType::right));
  // fromInPoints tells how to read the start values: 50 counts points when it is set, while the
  // scroll below, where it is not, starts at 1.
  EXPECT_TRUE(moveRight.fromInPoints);
  EXPECT_EQ(moveRight.fromX, -50);
  EXPECT_EQ(moveRight.toX, 1);
  const auto moveTop = tickerCardChange(animation(animationType::movein, directionType::top));
  EXPECT_EQ(moveTop.fromY, 50);
  EXPECT_EQ(moveTop.toY, -1);
  const auto scroll = tickerCardChange(animation(animationType::scroll, std::nullopt));
  EXPECT_FALSE(scroll.fromInPoints);
  EXPECT_EQ(scroll.fromX, 1);
  EXPECT_EQ(scroll.toX, -1);
  // The extra parentheses are needed: braces don't shield commas from the preprocessor, which
  // would otherwise split the curve into several macro arguments.
  EXPECT_EQ(scroll.moveInCurve, (BezierCurve{0.73, 0.1, 0.91, 1.15}));
  const auto shiftRight = tickerCardChange(animation(animationType::shift, directionType::right));
  EXPECT_EQ(shiftRight.fromX, -1);
  EXPECT_EQ(shiftRight.toX, 1);
  const auto shiftTop = tickerCardChange(animation(animationType::shift, directionType::top));
  EXPECT_EQ(shiftTop.fromY, 1);
  EXPECT_EQ(shiftTop.toY, -1);
  const auto shiftBottom = tickerCardChange(animation(animationType::shift, directionType::bottom));
  // Shifting to the bottom starts 50 points away, whereas right and top start at -1 and 1. The
  // directions therefore can't be folded into one rule with a changed sign.
  EXPECT_TRUE(shiftBottom.fromInPoints);
  EXPECT_EQ(shiftBottom.fromY, -50);
  // An animation without a movement of its own gets the same start as no animation at all.
  const auto other = tickerCardChange(animation(animationType::zoom, std::nullopt));
  EXPECT_EQ(other.fromX, 50);
  EXPECT_EQ(tickerCardChange(std::nullopt).fromX, 50);

  // With the first argument true the text stays leading even for a move to the right. With false,
  // the direction decides for movein and scroll, while a fade is centred although it names a
  // direction.
  EXPECT_EQ(tickerTextAlignment(true, animation(animationType::movein, directionType::right)),
            TickerTextAlignment::leading);
  EXPECT_EQ(tickerTextAlignment(false, animation(animationType::movein, directionType::right)),
            TickerTextAlignment::trailing);
  EXPECT_EQ(tickerTextAlignment(false, animation(animationType::scroll, directionType::left)),
            TickerTextAlignment::leading);
  EXPECT_EQ(tickerTextAlignment(false, animation(animationType::fade, directionType::left)),
            TickerTextAlignment::centre);
  EXPECT_EQ(tickerTextAlignment(false, std::nullopt), TickerTextAlignment::centre);
  // A height of 0 can't be divided by, so the default is used. A negative size loses its sign:
  // 1080 / 1920 = 0.5625.
  EXPECT_EQ(usableAspectRatio(800, 0), kDefaultMediaAspectRatio);
  EXPECT_EQ(usableAspectRatio(-1080, 1920), 0.5625);
}

}  // namespace
}  // namespace oblanto
