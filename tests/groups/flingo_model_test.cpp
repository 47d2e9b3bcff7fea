/*
 * Checks the steps a peer message passes through, mostly with tables. MessageFramer cuts the byte
 * stream into messages, readPeerMessage turns one into lower-cased keys or a fault, makeFlingoData
 * turns keys into a record or a refusal, and flingoReply with ReplyText writes the answer. The
 * remaining tests cover the keyword conversions, start values and sorting, the choice of halves by
 * role, and the list of found screens. Sockets, daemons and files are not needed: what the code
 * would ask of its surroundings comes from fixed callbacks and contexts.
 */
#include <gtest/gtest.h>

#include <regex>

#include "base/encoding.h"
#include "components/model/flingo_kinds.h"
#include "groups/model/flingo_peer_records.h"
#include "groups/model/flingo_roles.h"
#include "groups/model/flingo_screen_list.h"
#include "groups/model/make_flingo_data.h"
#include "groups/model/message_framer.h"
#include "groups/model/peer_message.h"
#include "groups/model/reply_text.h"

namespace oblanto {
namespace {

using nlohmann::json;
using Frames = std::vector<std::string>;

// Keywords are matched in their exact case, and an unknown word gives nullopt rather than a
// default. The empty word is a case of its own for PlayerType: it gives none, not nullopt.
TEST(FlingoKinds, WordsConvertExactly) {
  EXPECT_EQ(keywordCase<PlayerType>("tvos_player"), PlayerType::tvOs);
  EXPECT_EQ(keywordCase<PlayerType>("macos_player"), PlayerType::macOs);
  EXPECT_EQ(keywordCase<PlayerType>("ios_player"), PlayerType::iOs);
  EXPECT_EQ(keywordCase<PlayerType>(""), PlayerType::none);
  EXPECT_EQ(keywordCase<PlayerType>("TVOS_PLAYER"), std::nullopt);
  // A region has two spellings: rawValue() gives "topleft", the one keywordCase() reads, and
  // caseName() gives "TopLeft", which it does not accept.
  EXPECT_EQ(keywordCase<ScreenRegion>("topleft"), ScreenRegion::TopLeft);
  EXPECT_EQ(keywordCase<ScreenRegion>("TopLeft"), std::nullopt);
  EXPECT_EQ(keywordCase<FlingoType>("camera"), FlingoType::camera);
  EXPECT_EQ(keywordCase<FlingoType>("line"), FlingoType::line);
  EXPECT_EQ(keywordCase<FlingoType>("Video"), std::nullopt);
  EXPECT_EQ(keywordCase<FlingoBackgrounds>("white"), FlingoBackgrounds::white);
  EXPECT_EQ(keywordCase<FlingoBackgrounds>("White"), std::nullopt);
  // Reading back what rawValue() writes must give the same case for each of these types.
  for (auto t : {FlingoType::website, FlingoType::image, FlingoType::video, FlingoType::document, FlingoType::camera,
                 FlingoType::line})
    EXPECT_EQ(keywordCase<FlingoType>(rawValue(t)), t);
  EXPECT_EQ(rawValue(PlayerType::macOs), "macos_player");
  EXPECT_EQ(rawValue(ScreenRegion::TopRight), "topright");
  EXPECT_EQ(caseName(ScreenRegion::TopRight), "TopRight");
}

TEST(FlingoPeerRecords, StartValuesAndSorting) {
  FlingoComponentsModel video("a", std::nullopt, std::nullopt, std::nullopt, FlingoType::video, 0, 0, 1, 1);
  FlingoComponentsModel image("b", std::nullopt, std::nullopt, std::nullopt, FlingoType::image, 0, 0, 1, 1);
  // The start volume depends on the type: 1 for a video and -1 for an image.
  EXPECT_EQ(video.volume, 1.0);
  EXPECT_EQ(image.volume, -1.0);
  EXPECT_FALSE(image.isPaused);
  EXPECT_EQ(image.mirrorWidth, 0);
  EXPECT_EQ(image.mirrorHeight, 0);

  // The start order is beta, no name, Alpha, alpha. Names compare without regard to case and a
  // missing name sorts first, which gives: none, Alpha, alpha, beta.
  std::vector<ScreenModel> screens(4);
  screens[0].name = "beta";
  screens[0].ip = "1";
  screens[2].name = "Alpha";
  screens[3].name = "alpha";
  sortByName(screens);
  EXPECT_FALSE(screens[0].name);
  EXPECT_EQ(screens[1].name, "Alpha");  // equal keys keep their order
  EXPECT_EQ(screens[2].name, "alpha");
  EXPECT_EQ(screens[3].name, "beta");
}

// One row feeds its reads in order to a single framer. expected holds one list of messages for
// each read, an empty list where the read completes none, and pendingAfter is the number of bytes
// still held after the last read.
struct FrameCase {
  const char* name;
  std::vector<std::string> reads;
  std::vector<Frames> expected;  // per read
  std::size_t pendingAfter;
};

// Past the size from which a message moves out of the framer's buffer instead of being copied.
const std::string kLarge(70000, 'x');

// The separator is CR followed by LF, and it may be split over reads. "a\r\n\r\nb\r\n" gives a and
// b, since the empty message between the separators is dropped. In the first large row, kLarge and
// b come out and the single byte c stays pending. The rows copy kLarge while they are initialised,
// so it must stay defined above them in this file.
const FrameCase kFrames[] = {
    {"two messages in one read", {"{\"a\":1}\r\n{\"b\":2}\r\n"}, {{"{\"a\":1}", "{\"b\":2}"}}, 0},
    {"one message in two reads", {"{\"a\":", "1}\r\n"}, {{}, {"{\"a\":1}"}}, 0},
    {"end, separator and the start of the next", {"{\"a\":1}\r\n{\"b\"", ":2}\r\n"}, {{"{\"a\":1}"}, {"{\"b\":2}"}}, 0},
    {"CR LF twice leaves no empty message", {"a\r\n\r\nb\r\n"}, {{"a", "b"}}, 0},
    {"CR and LF in separate reads", {"a\r", "\n"}, {{}, {"a"}}, 0},
    {"a lone CR or LF is part of a message", {"a\rb\nc\r\n"}, {{"a\rb\nc"}}, 0},
    {"no separator keeps everything", {"abc"}, {{}}, 3},
    {"separator split across three reads", {"x", "\r", "\n", "y\r\n"}, {{}, {}, {"x"}, {"y"}}, 0},
    {"an empty read changes nothing", {"ab", "", "\r\n"}, {{}, {}, {"ab"}}, 0},
    {"a large message and what follows it", {kLarge + "\r\nb\r\nc"}, {{kLarge, "b"}}, 1},
    {"a large message in two reads, then another",
     {kLarge.substr(0, 40000), kLarge.substr(40000) + "\r\n" + kLarge + "\r\n"},
     {{}, {kLarge, kLarge}},
     0},
    {"a small message before a large one", {"a\r\n" + kLarge + "\r\nzz"}, {{"a", kLarge}}, 2},
};

TEST(MessageFramer, Table) {
  for (const auto& c : kFrames) {
    SCOPED_TRACE(c.name);
    MessageFramer framer;
    // The framer lives across the reads of a row, so bytes left by one read count for the next.
    for (std::size_t i = 0; i < c.reads.size(); ++i) EXPECT_EQ(framer.append(c.reads[i]), c.expected[i]) << i;
    EXPECT_EQ(framer.pending(), c.pendingAfter);
  }
}

TEST(MessageFramer, StopsAtItsBound) {
  MessageFramer framer(10);
  // Nine bytes come in, but "ok" leaves at once, so 5 of the 10 allowed bytes are held. The next 6
  // would make 11: the framer then reports the overflow and drops what it held.
  EXPECT_EQ(framer.append("ok\r\n12345"), Frames{"ok"});
  EXPECT_FALSE(framer.overflowed());
  EXPECT_EQ(framer.append("678901"), Frames{});
  EXPECT_TRUE(framer.overflowed());
  EXPECT_EQ(framer.pending(), 0u);
  // An overflow is final. Even a separator and a complete message after it give nothing.
  EXPECT_EQ(framer.append("\r\nnext\r\n"), Frames{});
}

TEST(MessageFramer, ByteByByteIsLinear) {
  // A large message a byte at a time must not rescan what it holds.
  MessageFramer framer;
  // Searching the whole buffer again at each of the 1,048,576 appends would look at about 2^39
  // bytes. No time is asserted; a framer that rescans shows up as a run that takes far too long.
  const std::string big(1 << 20, 'x');
  for (char ch : big) ASSERT_TRUE(framer.append(std::string_view(&ch, 1)).empty());
  const auto frames = framer.append("\r\n");
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].size(), big.size());
}

// The surroundings of makeFlingoData with fixed answers, so that the table can expect exact ids
// and URLs. size is the share of the screen that a box without a position fills.
FlingoDataContext context(float size = 1.0f) {
  FlingoDataContext c;
  c.containerSize = size;
  c.makeId = [] { return std::string("FLINGO-NEW"); };
  c.urlAllowed = [](const std::string& url) { return url.starts_with("http://10.0.0.2/"); };
  // Just one file is held, cg/held. Any other pair gives nullopt and so leads on to the sender, or
  // to a refusal.
  c.mediaFile = [](const std::string& content, const std::string& media) -> std::optional<std::string> {
    if (content == "cg" && media == "held") return "file:///media/cg/held.png";
    return std::nullopt;
  };
  // The third argument is ignored. This URL has a port and would not pass urlAllowed above, yet
  // the table expects it in the record: the allowance is for the "url" key of the request, not for
  // URLs that the callbacks give.
  c.senderMedia = [](const std::string& content, const std::string& media,
                     const std::string&) -> std::optional<std::string> {
    return "http://10.0.0.2:8005/getmedia?content=" + content + "&media=" + media;
  };
  return c;
}

const std::string kUrl = "http://10.0.0.2/a.png";

// A row has either a check, which runs on the record, or a refusal. A null check means that no
// record may be made; rows with a check leave refusal at its default.
struct DataCase {
  const char* name;
  json request;
  std::function<void(const FlingoData&)> check;  // none: no record
  std::optional<FlingoRefusal> refusal = std::nullopt;
};

const std::vector<DataCase>& dataCases() {
  // Built on the first call and kept, so callers can hold the reference.
  static const std::vector<DataCase> cases = {
      {"only a url",
       {{"url", kUrl}},
       [](const FlingoData& d) {
         // A request without a type is an image, and without a position it fills the whole screen
         // because the context's container size is 1.
         EXPECT_EQ(d.type, ComponentType::image);
         EXPECT_EQ(d.id, "FLINGO-NEW");
         EXPECT_EQ(d.name, "fullscreen");
         EXPECT_FALSE(d.infinite);
         EXPECT_EQ(d.x, 0);
         EXPECT_EQ(d.y, 0);
         EXPECT_EQ(d.width, 1);
         EXPECT_EQ(d.height, 1);
         EXPECT_EQ(d.mirror, (FlingoData::Mirror{0, 0}));
         EXPECT_EQ(d.url, kUrl);
       }},
      {"web is a website",
       {{"url", kUrl}, {"type", "web"}},
       [](const FlingoData& d) { EXPECT_EQ(d.type, ComponentType::website); }},
      {"a keyword in another case leaves image",
       {{"url", kUrl}, {"type", "Video"}},
       [](const FlingoData& d) { EXPECT_EQ(d.type, ComponentType::image); }},
      {"video",
       {{"url", kUrl}, {"type", "video"}},
       [](const FlingoData& d) { EXPECT_EQ(d.type, ComponentType::video); }},
      {"an application is not handed over", {{"url", kUrl}, {"type", "application"}}, nullptr, FlingoRefusal::kind},
      {"a camera is not handed over", {{"url", kUrl}, {"type", "camera"}}, nullptr, FlingoRefusal::kind},
      {"a playlist is not handed over", {{"url", kUrl}, {"type", "playlist"}}, nullptr, FlingoRefusal::kind},
      {"position with two numbers",
       {{"url", kUrl}, {"position", "0.25/0.5"}},
       [](const FlingoData& d) {
         EXPECT_EQ(d.x, 0.25f);
         EXPECT_EQ(d.y, 0.5f);
         // The numbers are x, y, width and height in that order; those not given keep their
         // default.
         EXPECT_EQ(d.width, 1);
       }},
      {"an empty part moves the rest forward",
       {{"url", kUrl}, {"position", "a/b//c"}},
       [](const FlingoData& d) {
         // Empty parts are dropped before the places are counted, so this text has the three parts
         // a, b and c. None is a number, and the full-size box stays.
         EXPECT_EQ(d.x, 0);  // "a" is no number
         EXPECT_EQ(d.width, 1);
       }},
      {"an empty part moves the numbers forward",
       {{"url", kUrl}, {"position", "0.1/0.2//0.3"}},
       [](const FlingoData& d) {
         EXPECT_EQ(d.x, 0.1f);
         EXPECT_EQ(d.y, 0.2f);
         // The third number stands after an empty part, which is dropped, so 0.3 becomes the width
         // and no number is left for the height.
         EXPECT_EQ(d.width, 0.3f);
         EXPECT_EQ(d.height, 1);
       }},
      {"four numbers and more",
       {{"url", kUrl}, {"position", "0.25/0.25/0.5/0.5/9"}},
       [](const FlingoData& d) {
         // The fifth part, 9, is ignored and does not spoil the four before it.
         EXPECT_EQ(d.width, 0.5f);
         EXPECT_EQ(d.height, 0.5f);
       }},
      {"mirror",
       {{"url", kUrl}, {"mirror", {{"x", "-1.0"}, {"y", "1"}}}},
       [](const FlingoData& d) {
         // The values arrive as texts and are read as numbers: "-1.0" gives -1.
         EXPECT_EQ(d.mirror, (FlingoData::Mirror{-1, 1}));
       }},
      {"mirror with only x",
       {{"url", kUrl}, {"mirror", {{"x", "-1.0"}}}},
       [](const FlingoData& d) {
         // One value alone does not count: without y, x falls back to 0 as well.
         EXPECT_EQ(d.mirror, (FlingoData::Mirror{0, 0}));
       }},
      {"mirror with a leading blank",
       {{"url", kUrl}, {"mirror", {{"x", " 1"}, {"y", "1"}}}},
       [](const FlingoData& d) {
         // A leading blank makes " 1" no number, and the valid y is given up along with it.
         EXPECT_EQ(d.mirror, (FlingoData::Mirror{0, 0}));
       }},
      {"url before data",
       {{"url", kUrl}, {"data", "AAAA"}},
       [](const FlingoData& d) {
         EXPECT_EQ(d.url, kUrl);
         // When both are present the url wins and the inline data is left out of the record.
         EXPECT_FALSE(d.data);
       }},
      {"a file url", {{"url", "file:///etc/passwd"}}, nullptr, FlingoRefusal::url},
      {"a javascript url", {{"url", "javascript:alert(1)"}}, nullptr, FlingoRefusal::url},
      {"a media file this player holds",
       {{"content", "cg"}, {"media", "held"}},
       [](const FlingoData& d) { EXPECT_EQ(d.url, "file:///media/cg/held.png"); }},
      {"a media file from the sender",
       {{"content", "cg"}, {"media", "m1"}, {"host", "elsewhere"}},
       [](const FlingoData& d) { EXPECT_EQ(d.url, "http://10.0.0.2:8005/getmedia?content=cg&media=m1"); }},
      {"a media file nobody holds without host",
       {{"content", "cg"}, {"media", "m1"}},
       nullptr,
       FlingoRefusal::noSource},
      {"a media name with a path",
       {{"content", "../x"}, {"media", "m1"}, {"host", "h"}},
       nullptr,
       FlingoRefusal::mediaName},
      {"a media id with a slash",
       {{"content", "cg"}, {"media", "a/b"}, {"host", "h"}},
       nullptr,
       FlingoRefusal::mediaName},
      {"inline base64",
       {{"data", "aGk="}},
       [](const FlingoData& d) {
         // "aGk=" is the base64 form of the two bytes "hi". The ASSERT leaves only this lambda,
         // but that is enough to keep the next line from reading an empty optional.
         ASSERT_TRUE(d.data);
         EXPECT_EQ(*d.data, (std::vector<std::uint8_t>{'h', 'i'}));
       }},
      {"base64 with junk is read leniently",
       {{"data", "a G\nk="}},
       [](const FlingoData& d) {
         // The blank and the line break are skipped, which leaves the same "aGk=" as in the row
         // before.
         ASSERT_TRUE(d.data);
         EXPECT_EQ(*d.data, (std::vector<std::uint8_t>{'h', 'i'}));
       }},
      {"base64 that cannot decode still makes the record",
       {{"data", "a"}},
       [](const FlingoData& d) { EXPECT_FALSE(d.data); }},
      {"inline object",
       {{"type", "line"}, {"data", {{"points", json::array()}}}},
       [](const FlingoData& d) {
         // Data may also be an object. It is then kept as dictionaryData instead of being decoded.
         EXPECT_EQ(d.type, ComponentType::line);
         ASSERT_TRUE(d.dictionaryData);
         EXPECT_TRUE(d.dictionaryData->contains("points"));
       }},
      {"data as a number", {{"data", 3}}, nullptr, FlingoRefusal::noSource},
      {"nothing to show", {{"type", "image"}}, nullptr, FlingoRefusal::noSource},
      {"an id of its own", {{"url", kUrl}, {"id", "mine"}}, [](const FlingoData& d) { EXPECT_EQ(d.id, "mine"); }},
      {"infinite true", {{"url", kUrl}, {"infinite", true}}, [](const FlingoData& d) { EXPECT_TRUE(d.infinite); }},
      {"infinite 1", {{"url", kUrl}, {"infinite", 1}}, [](const FlingoData& d) { EXPECT_TRUE(d.infinite); }},
      {"infinite the text 1",
       {{"url", kUrl}, {"infinite", "1"}},
       [](const FlingoData& d) { EXPECT_FALSE(d.infinite); }},
      {"infinite 2", {{"url", kUrl}, {"infinite", 2}}, [](const FlingoData& d) { EXPECT_FALSE(d.infinite); }},
  };
  return cases;
}

TEST(MakeFlingoData, Table) {
  for (const auto& c : dataCases()) {
    SCOPED_TRACE(c.name);
    const auto result = makeFlingoData(c.request, context());
    // The request is good exactly when the row has a check. The record is asserted first because
    // the check dereferences it.
    if (c.check) {
      ASSERT_TRUE(result.record);
      EXPECT_FALSE(result.refusal);
      c.check(*result.record);
    } else {
      EXPECT_FALSE(result.record);
      EXPECT_EQ(result.refusal, c.refusal);
    }
  }
}

TEST(MakeFlingoData, ContainerSizeCentresTheBox) {
  const auto result = makeFlingoData({{"url", kUrl}}, context(0.5f));
  ASSERT_TRUE(result.record);
  // The box is centred by leaving (1 - 0.5) / 2 = 0.25 free on each side.
  EXPECT_EQ(result.record->x, 0.25f);
  EXPECT_EQ(result.record->y, 0.25f);
  EXPECT_EQ(result.record->width, 0.5f);
}

TEST(MakeFlingoData, MadeUpIdIsFlingoAndAnUpperCaseUuid) {
  auto c = context();
  // Without the callback, makeFlingoData has to make up an id itself.
  c.makeId = nullptr;
  const auto result = makeFlingoData({{"url", kUrl}}, c);
  ASSERT_TRUE(result.record);
  EXPECT_TRUE(std::regex_match(result.record->id,
                               std::regex("FLINGO-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")))
      << result.record->id;
}

TEST(MakeFlingoData, InlineDataOverItsBound) {
  // Four characters of base64 stand for three bytes, so this text decodes to (kMaxInlineData / 3 +
  // 2) * 3 bytes. With the rounding of the division that is 4 to 6 bytes more than allowed.
  const std::string text((FlingoDataContext::kMaxInlineData / 3 + 2) * 4, 'A');
  const auto result = makeFlingoData({{"data", text}}, context());
  EXPECT_FALSE(result.record);
  EXPECT_EQ(result.refusal, FlingoRefusal::dataTooLarge);
}

TEST(PeerMessage, MethodExactOtherKeysLowerCased) {
  // Keys are stored in lower case, while names keeps the spelling the peer used, so that a reply
  // can give it back.
  auto read = readPeerMessage(R"({"method":"flingo","Position":"0.1/0.2","URL":"u"})");
  ASSERT_TRUE(std::holds_alternative<PeerMessage>(read));
  const auto& m = std::get<PeerMessage>(read);
  EXPECT_EQ(m.method, "flingo");
  EXPECT_EQ(m.keys.at("position"), "0.1/0.2");
  EXPECT_EQ(m.keys.at("url"), "u");
  EXPECT_EQ(m.names.at("position"), "Position");

  // Nested values come through whole, as the library's own parser reads them.
  const char* nested = R"({"Param":{"a":[1,{"b":null},[]],"c":-1.5,"d":{}},"list":[[true],"x",18446744073709551615]})";
  const auto deep = std::get<PeerMessage>(readPeerMessage(nested));
  EXPECT_EQ(deep.keys.at("param"), json::parse(nested).at("Param"));
  EXPECT_EQ(deep.keys.at("list"), json::parse(nested).at("list"));
  EXPECT_EQ(std::get<PeerMessage>(readPeerMessage(R"({"1":1,"2":2,"1":3})")).keys.at("1"), 3);  // the last wins

  // "method" counts only in this exact spelling and only as a text. Otherwise the message is still
  // read, with an empty method.
  EXPECT_EQ(std::get<PeerMessage>(readPeerMessage(R"({"METHOD":"flingo"})")).method, "");
  EXPECT_EQ(std::get<PeerMessage>(readPeerMessage(R"({"method":3})")).method, "");
  // Valid JSON that is no object has a fault of its own. Text that is cut off or not UTF-8 is no
  // JSON at all.
  EXPECT_EQ(std::get<PeerMessageFault>(readPeerMessage("[1,2]")), PeerMessageFault::notObject);
  EXPECT_EQ(std::get<PeerMessageFault>(readPeerMessage("{\"a\":\"\xff\"}")), PeerMessageFault::notJson);
  EXPECT_EQ(std::get<PeerMessageFault>(readPeerMessage("{\"a\":")), PeerMessageFault::notJson);
}

// No real message comes near the bounds of values and nesting: past them a message is refused
// before it is built (a peer sent two million keys, or forty megabytes of brackets).
TEST(PeerMessage, MessagesPastTheBoundsOfValuesAndNestingAreRefused) {
  // Makes a message with n keys besides "method", each with a value of its own.
  auto keys = [](std::size_t n) {
    std::string text = "{\"method\":\"flingo\"";
    for (std::size_t i = 0; i < n; ++i) text += ",\"k" + std::to_string(i) + "\":1";
    return text + "}";
  };
  // The brackets stand inside the message's own object, so the whole nesting is depth + 1. That is
  // why kMaxPeerMessageDepth - 1 still passes and kMaxPeerMessageDepth does not.
  auto nested = [](std::size_t depth) {
    return "{\"method\":\"flingo\",\"a\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  // A drawn line of many points is well within them.
  std::string line = "{\"method\":\"flingo\",\"points\":[";
  for (int i = 0; i < 20000; ++i) line += std::string(i ? "," : "") + "[0.5,0.25]";
  line += "]}";
  struct Row {
    const char* what;
    std::string text;
    bool refused;
  };
  // The row up to the bound uses half the number, so it stays within it even if each key counts
  // beside its value: (kMax / 2 - 1) * 2 is kMax - 2, plus one for the object. The last row has 20
  // million opening and as many closing brackets; it must come back as a fault and not exhaust the
  // stack.
  const Row rows[] = {
      {"a line of 20,000 points", line, false},
      {"keys up to the bound", keys(kMaxPeerMessageValues / 2 - 2), false},
      {"keys past the bound", keys(kMaxPeerMessageValues), true},
      {"nesting up to the bound", nested(kMaxPeerMessageDepth - 1), false},
      {"nesting past the bound", nested(kMaxPeerMessageDepth), true},
      {"forty megabytes of brackets", nested(20'000'000), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto read = readPeerMessage(row.text);
    if (row.refused) {
      // Asserted before std::get, which throws if the variant holds the other type.
      ASSERT_TRUE(std::holds_alternative<PeerMessageFault>(read));
      EXPECT_EQ(std::get<PeerMessageFault>(read), PeerMessageFault::tooComplex);
    } else {
      ASSERT_TRUE(std::holds_alternative<PeerMessage>(read));
      EXPECT_EQ(std::get<PeerMessage>(read).method, "flingo");
    }
  }
}

// A long string is read out of the message's own buffer; whatever its place (a value, a key, in
// an array, beside another long one), the message reads as the library's parser reads it, and
// text that is no JSON stays no JSON.
TEST(PeerMessage, LongStringsReadAsTheyWereSent) {
  const std::string a(100000, 'a');
  const std::string b(70000, 'b');
  // The long string is a value, a key, an array element next to another long one, and a text
  // followed by escapes. The "fake" row puts an escaped control character and digits beside a long
  // value; it has to come back as ordinary text.
  const std::vector<std::string> good = {
      R"({"method":"flingo","data":")" + a + R"("})",
      R"({")" + a + R"(":1,"x":"y"})",
      R"({"list":[")" + b + R"(",")" + a + R"("],"k":")" + b + R"("})",
      R"({"esc":")" + a + R"(\n\"","u":"\u00e9"})",
      R"({"fake":"\u0001123-456","data":")" + a + R"("})",
      R"({"utf":")" + a + "\xc3\xa9" + R"("})",
  };
  for (const std::string& text : good) {
    SCOPED_TRACE(text.substr(0, 30));
    auto read = readPeerMessage(text);
    ASSERT_TRUE(std::holds_alternative<PeerMessage>(read));
    // The library's parser is the yardstick: the keys must equal its result member by member.
    // "method" is among them, so it stays in keys as well as being given separately.
    const json parsed = json::parse(text);
    json expected = json::object();
    for (auto it = parsed.begin(); it != parsed.end(); ++it)
      expected[it.key()] = it.value();  // the keys are lower case
    EXPECT_EQ(std::get<PeerMessage>(read).keys, expected);
  }
  std::vector<std::string> bad = {
      R"({"data":")" + a,                     // unterminated
      R"({"data":")" + a + "\x01" + R"("})",  // a control character
      R"({"data":")" + a + "\xff" + R"("})",  // not UTF-8
      R"({"data":")" + a + R"(" "x":1})",     // no comma
      R"(")" + a + R"(")",                    // not an object
  };
  // A control character or a byte that is no UTF-8 at each place of the blocks the string is
  // checked in.
  for (const std::size_t at : std::initializer_list<std::size_t>{0, 1, 7, 8, 31, 32, 33, 50001}) {
    // 0x1f is the last of the control characters that JSON forbids unescaped in a string. 0x80 is
    // a UTF-8 continuation byte with nothing before it. The places lie on both sides of the 8- and
    // 32-byte marks, with one far inside.
    for (const char c : {'\x1f', '\x80'}) {
      std::string broken = a;
      broken[at] = c;
      bad.push_back(R"({"data":")" + broken + R"("})");
    }
  }
  for (const std::string& text : bad) {
    SCOPED_TRACE(text.substr(0, 30));
    // Any fault will do here; which one it is does not matter for these texts.
    EXPECT_TRUE(std::holds_alternative<PeerMessageFault>(readPeerMessage(text)));
  }
}

// The reply's text, however it is cut, is its compact form and the line end; long strings that need
// no escape are sent from the reply, the others as the compact form writes them.
TEST(ReplyText, PiecesMakeTheCompactForm) {
  // Just over the size from which a string is sent in place. Three variants follow from it: plain
  // needs no escape, quoted contains a quotation mark that must be escaped, and accented has one
  // byte replaced by a two-byte character.
  const std::string plain(ReplyText::kSentInPlace + 5, 'A');
  std::string quoted = plain;
  quoted[10] = '"';
  std::string accented = plain;
  accented.replace(3, 1, "\xc3\xa9");
  const json cases[] = {
      json::object(),
      {{"method", "flingo"}, {"x", 0.25}, {"id", "FLINGO-1"}},
      {{"Data", plain}, {"a", 1}, {"z", {{"deep", plain}}}},
      {{"q", quoted}, {"e", accented}, {"n", nullptr}},
      json::array({1, "two"}),
  };
  // The base64 of shared bytes stands for its member's value, a fifth of a group at a time too.
  const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(100000, std::uint8_t{0xA5});
  // 100,000 bytes make 33,334 groups of four characters, 133,336 in all, the last group padded
  // with two equals signs.
  const std::string encoded = encodeBase64(std::string(bytes->begin(), bytes->end()));
  for (const std::size_t most : {std::size_t{5}, std::size_t{4096}}) {
    // The member is null in the JSON, and the second map names the bytes whose base64 takes its
    // place. A piece size of 5 does not divide into groups of four, so pieces and groups end at
    // different places.
    ReplyText text(PeerReply{{{"Data", nullptr}, {"id", "X"}}, {{"Data", bytes}}}, "\r\n");
    const std::string expected = json{{"Data", encoded}, {"id", "X"}}.dump() + "\r\n";
    // The full length, base64 included, is known before the first piece is asked for.
    EXPECT_EQ(text.remaining(), expected.size());
    std::string sent;
    // An empty piece marks the end. Each piece is a view, so it is appended before the next one is
    // asked for.
    for (std::string_view piece = text.next(most); !piece.empty(); piece = text.next(most)) sent += piece;
    EXPECT_EQ(sent, expected);
  }
  for (const json& reply : cases) {
    const std::string expected = reply.dump() + "\r\n";
    // Seven bytes cut through keys, numbers and escapes; a piece size of 1 MiB is larger than any
    // of these replies.
    for (const std::size_t most : {std::size_t{7}, std::size_t{1} << 20}) {
      SCOPED_TRACE(expected.substr(0, 40) + " in pieces of " + std::to_string(most));
      ReplyText text(PeerReply{reply, {}}, "\r\n");
      EXPECT_EQ(text.remaining(), expected.size());
      // head() gives the first 16 characters with dots after them, or the whole text if it is no
      // longer than that: the empty object with its line end has 4 characters and gets no dots.
      EXPECT_EQ(text.head(16), expected.size() > 16 ? expected.substr(0, 16) + "..." : expected);
      std::string sent;
      for (std::string_view piece = text.next(most); !piece.empty(); piece = text.next(most)) {
        EXPECT_LE(piece.size(), std::max<std::size_t>(most, 4));
        sent += piece;
      }
      EXPECT_EQ(sent, expected);
      EXPECT_EQ(text.remaining(), 0u);
    }
  }
}

// Text that is no UTF-8, in a short string and in one sent from the reply: a reply has it replaced,
// as a peer's echo would otherwise not be read; a message of this player's own is refused whole,
// as dump() refuses it.
TEST(ReplyText, TextThatIsNoUtf8IsReplacedOrRefused) {
  const std::string plain(ReplyText::kSentInPlace + 5, 'A');
  // The bad byte stands in a short value, after a long value and in a key.
  for (const json& reply : {json{{"a", "x\xff"}}, json{{"a", plain + "\xff"}}, json{{"\xff", 1}}}) {
    // Even the trace text needs the replacing handler, because a plain dump() would throw on these
    // replies.
    SCOPED_TRACE(reply.dump(-1, ' ', false, json::error_handler_t::replace).substr(0, 20));
    ReplyText replaced(PeerReply{reply, {}}, "\r\n");
    std::string sent;
    for (std::string_view piece = replaced.next(1 << 20); !piece.empty(); piece = replaced.next(1 << 20)) sent += piece;
    EXPECT_EQ(sent, reply.dump(-1, ' ', false, json::error_handler_t::replace) + "\r\n");
    // The refusal comes from the constructor, before any piece could have been sent.
    EXPECT_THROW(ReplyText(PeerReply{reply, {}}, "\r\n", ReplyText::InvalidUtf8::refused), json::type_error);
  }
}

TEST(PeerMessage, ReplyEchoesTheRequestWithoutTheSecret) {
  FlingoData record;
  record.id = "FLINGO-1";
  // These fractions are exact in float and in double, so the comparison with the JSON numbers
  // below needs no tolerance.
  record.x = 0.25f;
  record.y = 0.5f;
  record.width = 0.5f;
  record.height = 0.125f;
  auto sent = std::get<PeerMessage>(
      readPeerMessage(R"({"method":"flingo","Finished":true,"Secret":"s","id":"old","x":"no","Data":"QUJD"})"));
  const json reply = flingoReply(std::move(sent), false, record).json;
  // The request's keys return in their own spelling, "Secret" is left out, and the record's id and
  // box replace what was sent: "old" becomes "FLINGO-1" and the x "no" becomes 0.25. "Data" stays
  // a text because no bytes were passed along.
  EXPECT_EQ(reply, (json{{"method", "flingo"},
                         {"Finished", true},
                         {"Data", "QUJD"},
                         {"inContainer", false},
                         {"id", "FLINGO-1"},
                         {"x", 0.25},
                         {"y", 0.5},
                         {"width", 0.5},
                         {"height", 0.125}}));
}

// An inline "data" that is exactly the base64 of the layer's bytes is sent from those bytes; any
// other text, also one the lenient reading takes for the same bytes, goes back as it was sent.
TEST(PeerMessage, ReplySendsExactInlineDataFromTheBytes) {
  const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{'h', 'i'});
  FlingoData record;
  // All four texts decode to "hi", but only the first is what encoding those bytes gives. The
  // second has a blank and the third lacks its padding. In the last, l differs from k only in the
  // two lowest bits, which decoding drops.
  for (const auto& [text, fromBytes] : std::initializer_list<std::pair<const char*, bool>>{
           {"aGk=", true}, {"aG k=", false}, {"aGk", false}, {"aGl=", false}}) {
    SCOPED_TRACE(text);
    auto sent = std::get<PeerMessage>(readPeerMessage(json{{"method", "flingo"}, {"Data", text}}.dump()));
    const PeerReply reply = flingoReply(std::move(sent), false, record, bytes);
    EXPECT_EQ(reply.base64.count("Data"), fromBytes ? 1u : 0u);
    if (fromBytes) {
      // The null keeps the member's place in the reply; its text comes from the bytes.
      EXPECT_TRUE(reply.json.at("Data").is_null());
    } else {
      EXPECT_EQ(reply.json.at("Data"), text);
    }
  }
}

TEST(FlingoRoles, StartTable) {
  struct Row {
    const char* role;
    bool registered;
    // The first half is the one an actor runs, the second the one a controller runs.
    FlingoHalves halves;
  };
  // The registered flag changes nothing for any of the three roles, and a role in another case or
  // an empty one runs neither half.
  const Row rows[] = {
      {"controller", false, {false, true}}, {"controller", true, {false, true}}, {"actor", false, {true, false}},
      {"actor", true, {true, false}},       {"off", false, {false, false}},      {"off", true, {false, false}},
      {"Actor", false, {false, false}},     {"", true, {false, false}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.role) + (r.registered ? " registered" : " unregistered"));
    EXPECT_EQ(flingoHalvesAtStart(r.role, r.registered), r.halves);
  }
  EXPECT_EQ(flingoHalvesFor("actor"), (FlingoHalves{true, false}));
  EXPECT_EQ(flingoHalvesFor("controller"), (FlingoHalves{false, true}));
}

// A complete TXT record. Tests that need an incomplete one erase a key from it.
std::map<std::string, std::string> txt(const std::string& serial, const std::string& name, const std::string& ip,
                                       const std::string& host = "h") {
  return {{"serial", serial}, {"name", name}, {"type", "macos_player"}, {"host", host}, {"ip", ip}};
}

// The endpoint carries the resolved address, given separately from the TXT ip so that the two can
// differ.
ServiceEndpoint at(const std::string& address) { return {"svc", address, 4000, 2}; }

// The own serial, the stored selection and the test for the own subnets, here any address that
// starts with 10.0.0.
FlingoScreenList::Context listContext(std::string stored = "") {
  return {"OWN", std::move(stored), [](const std::string& a) { return a.starts_with("10.0.0."); }};
}

TEST(FlingoScreenList, SetScreenTable) {
  using Outcome = FlingoScreenList::Outcome;
  // One list is carried through the whole test, so each count below depends on the steps before
  // it.
  FlingoScreenList list;
  auto r = list.setScreen(txt("S1", "beta", "10.0.0.5"), at("10.0.0.5"), listContext());
  EXPECT_EQ(r.outcome, Outcome::added);
  EXPECT_FALSE(r.ipDiffers);
  ASSERT_EQ(list.screens().size(), 1u);
  EXPECT_EQ(list.screens()[0].type, PlayerType::macOs);

  // The same serial again replaces its entry.
  list.setScreen(txt("S1", "beta2", "10.0.0.6"), at("10.0.0.6"), listContext());
  ASSERT_EQ(list.screens().size(), 1u);
  EXPECT_EQ(list.screens()[0].ip, "10.0.0.6");

  // The own serial is never listed.
  list.setScreen(txt("OWN", "me", "10.0.0.9"), at("10.0.0.9"), listContext());
  EXPECT_EQ(list.screens().size(), 1u);

  // "0.0.0.0" is refused.
  EXPECT_EQ(list.setScreen(txt("S2", "z", "0.0.0.0"), at("10.0.0.7"), listContext()).outcome, Outcome::invalidIp);
  // A key missing.
  auto partial = txt("S3", "y", "10.0.0.8");
  // All five keys must be there; without host the record is refused and the list stays as it was.
  partial.erase("host");
  EXPECT_EQ(list.setScreen(partial, at("10.0.0.8"), listContext()).outcome, Outcome::incomplete);
  EXPECT_EQ(list.screens().size(), 1u);

  // A TXT ip that differs: the resolved address is used.
  r = list.setScreen(txt("S4", "Alpha", "evil.example/x"), at("10.0.0.4"), listContext());
  EXPECT_EQ(r.outcome, Outcome::added);
  EXPECT_TRUE(r.ipDiffers);
  ASSERT_EQ(list.screens().size(), 2u);
  EXPECT_EQ(list.screens()[0].ip, "10.0.0.4");  // Alpha sorts first
  EXPECT_EQ(list.screens()[1].name, "beta2");

  // Outside the own subnets.
  EXPECT_EQ(list.setScreen(txt("S5", "far", "192.0.2.1"), at("192.0.2.1"), listContext()).outcome, Outcome::offSubnet);
  EXPECT_EQ(list.screens().size(), 2u);

  // The stored selection matches by ip or by host name.
  EXPECT_TRUE(list.setScreen(txt("S6", "c", "10.0.0.3"), at("10.0.0.3"), listContext("10.0.0.3")).selects);
  EXPECT_TRUE(list.setScreen(txt("S7", "d", "10.0.0.2", "d.local"), at("10.0.0.2"), listContext("d.local")).selects);
  EXPECT_FALSE(list.setScreen(txt("S8", "e", "10.0.0.1"), at("10.0.0.1"), listContext("10.0.0.99")).selects);

  // The list holds S1, S4, S6, S7 and S8 at this point. Removing S6 leaves four, and removing it
  // again reports that nothing was there.
  EXPECT_TRUE(list.removeSerial("S6"));
  EXPECT_FALSE(list.removeSerial("S6"));
  EXPECT_EQ(list.screens().size(), 4u);
}

}  // namespace
}  // namespace oblanto
