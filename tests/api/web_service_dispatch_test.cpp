// The whole answer of the local API to one request, as a table: who calls (address, token,
// browser headers), what is sent, the settings; what is answered (status, body, headers) and
// what the player is asked to do.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "api_fixture.h"

namespace oblanto::testing {
namespace {

using ::testing::ElementsAreArray;

// One row of the table. Designated initializers have to follow the order of declaration, so moving
// a field here breaks the rows that name it together with a neighbour, and the struct has to stay
// an aggregate without constructors. The defaults describe the plainest exchange: a GET from
// loopback with a matching Host, default settings, a player that finds what it is asked for, and a
// 200 with no call made. A row therefore states only what differs from that.
struct Case {
  // Has no default, so each row must give it: left out it would be null, and the name generator at
  // the end builds a std::string from it. Names must also stay distinct once their punctuation has
  // become underscores, since GoogleTest refuses duplicates: "blur-on" and "blur on" would
  // collide.
  const char* name;
  // Request.
  std::string method = "GET";
  // Written as it would stand in the request line, with escapes left in place: "%FF" reaches the
  // service as three characters, and the service decodes it and replaces the invalid byte. Whether
  // there is a question mark matters too, because "/play" is answered with 400 while "/play?"
  // starts regular playback.
  std::string target{};  // path with its query
  // Handed over whatever the method is. For a POST the arguments come from here and the query in
  // the target is ignored, so "/play?name=x" with the body "{}" plays home. An empty body is not
  // the same as "{}": a POST without one is answered with 400.
  std::string body{};
  std::string caller = "127.0.0.1";
  // The whole header value including the scheme, as in "Bearer T"; empty means the header was not
  // sent. Which secret it has to match depends on the word called: the settings' token for
  // integrators' words, peerSecret for those that other players call. One does not stand in for
  // the other, so "Bearer T" on a menu route that expects S is answered with 401.
  std::optional<std::string> authorization{};
  std::optional<std::string> origin{};
  // Empty stands for a client that is no browser. Of the values a browser sends, "none", for an
  // address typed by the user, gets through, while "cross-site" and "same-site" are refused with
  // 403.
  std::optional<std::string> secFetchSite{};
  std::optional<std::string> host = "127.0.0.1:8005";
  // Left alone, the API is switched on and has no token, no peer secret and no actor role. A row
  // replaces the whole value, so fields it does not name fall back to the defaults of
  // ApiSettingsValues.
  ApiSettingsValues settings{};
  // Player answers.
  std::optional<float> volumeAnswer = 1.0f;
  // Also a fraction: 0.5f is answered as "50.0". The default is empty, which /getopacity answers
  // with 500, where an empty volume gives 404.
  std::optional<float> opacityAnswer{};
  // Raw text, one entry a line. The route does the JSON quoting and puts each entry on its own
  // line, so {"a", "b"} becomes an opening bracket, "a" with a comma, "b", and a closing bracket.
  // Without entries the body is the two brackets with an empty line between them.
  std::vector<std::string> plan{};
  // With false the route answers 404, but the row still has to list the play line, because the
  // player was asked before it could say no.
  bool playFinds = true;
  // The player throws before it writes anything down, so such a row expects 503 together with an
  // empty list of calls.
  bool busy = false;
  // Has an effect only if settings.usbDevices names the device; otherwise the route answers 403
  // and the player is not asked. After that invalidHex gives 400, noDevice 404 and writeFailed
  // 500.
  UsbReportOutcome usbAnswer = UsbReportOutcome::sent;
  // Empty means that the target is unknown and gives 404. A menu without items is a different
  // thing: it is answered with 200 and "items":[].
  std::optional<MenuInformation> menuAnswer{};
  // The preview's bytes, written to a file the player names; none: it names no file.
  std::optional<std::string> preview{};
  // Expected as 404, the same as for an element that has no preview. This flag is applied after
  // preview and replaces the path set there, so a row uses one or the other.
  bool previewMissing = false;     // names a file that is not there
  // Expected as 500, which keeps a preview that exists but fails to open apart from one that is
  // gone. It is applied last and wins over the two fields above.
  bool previewUnreadable = false;  // names something there that is no file to read
  // This machine's subnets.
  std::vector<std::string> subnets{};
  // Empty means that the player could not make anything of the request, which gives 400. If set,
  // the answer joins the placement's fields with those of the request: "finished" and "url" come
  // from the caller, "id", "x" and "width" from here. A "secret" in the request reaches the player
  // but is missing from the expected answer.
  std::optional<FlingoPlacement> flingoAnswer{};
  // Set to false for an id that belongs to no layer. The route then answers 404, after the control
  // line has been logged.
  bool controlFinds = true;
  // Expected.
  int status = 200;
  // The complete list in order, not a selection. Left empty it is a claim too: the player was
  // asked nothing. Rows that expect a refusal thereby also prove that the request had no effect.
  // The lines hold values already converted by the route: level=50 arrives as 0.5, and h=1, m=2,
  // s=3.5 and ms=250 as 3600 + 120 + 3.5 + 0.25 = 3723.75.
  std::vector<std::string> calls{};
  // The expected body; the underscore sets it apart from the request's body above. It is compared
  // byte for byte, so key order and number format count: a volume of 0.15f has to come out as
  // "15.000001". Unset means not checked, which is weaker than expecting an empty body.
  std::optional<std::string> body_{};
  // One name and value that must be among the response's headers; others may be there as well.
  // Used for the "WWW-Authenticate: Bearer" that goes with a 401.
  std::optional<std::pair<std::string, std::string>> header{};
  // Checked only if set, for routes where the type matters to the receiver, such as "image/png"
  // for an icon.
  std::optional<std::string> contentType{};
};

// Builds the request object directly from a row, so neither a socket nor an HTTP parser takes
// part. It only splits and copies: nothing is decoded, lower-cased or checked here, since that is
// the work of the service under test.
ApiRequest requestOf(const Case& c) {
  ApiRequest r;
  r.method = c.method;
  // The first question mark divides the target, and later ones belong to the query:
  // "/play?name=a?b" gives the path "/play" and the query "name=a?b".
  const std::size_t question = c.target.find('?');
  // Without a question mark the position is npos, and substr(0, npos) is the whole target, so this
  // line needs no case of its own.
  r.path = c.target.substr(0, question);
  // The query stays unset when there is no question mark and becomes an empty string when nothing
  // follows it. The service answers the two differently, 400 for "/play" and regular playback for
  // "/play?", so this must not be shortened to an unconditional substr; with npos + 1, which wraps
  // to 0, that would copy the path into the query.
  if (question != std::string::npos) r.query = c.target.substr(question + 1);
  r.body = c.body;
  r.remoteHost = c.caller;
  // The optional headers are copied as they are, so one that was not sent stays distinguishable
  // from one sent empty.
  r.authorization = c.authorization;
  r.origin = c.origin;
  r.secFetchSite = c.secFetchSite;
  r.host = c.host;
  return r;
}

// Switches off the integrators' API and gives no role. Local callers then get 404 for any word
// tried with it, whereas a stranger is still refused with 403 first.
ApiSettingsValues off() { return ApiSettingsValues{.enabled = false}; }
ApiSettingsValues withToken(std::string token) { return ApiSettingsValues{.token = std::move(token)}; }
// Sets only the secret shared between players and leaves the integrators' token unset. A posted
// /play from a machine on the subnet then needs it as well, and gets 401 without it.
ApiSettingsValues withPeerSecret(std::string secret) { return ApiSettingsValues{.peerSecret = std::move(secret)}; }
// A menu of two items that differ in each field the answer carries, so swapped items or mixed-up
// fields would change the expected body. The first has no comment, which shows that a missing one
// is sent as "" and not left out.
MenuInformation lobbyMenu() {
  RemoteMenuItem morning;
  morning.name = "Morning";
  morning.id = "p1";
  morning.duration = "00:00:10";
  // Written with decimals on purpose: in integers 1920 / 1080 would be 1. The quotient has no
  // exact binary form and appears in the body with all its digits, 1.7777777777777777, so rounding
  // in the route would be noticed.
  morning.aspectRatio = 1920.0 / 1080.0;
  RemoteMenuItem evening;
  evening.name = "Evening";
  evening.id = "p2";
  evening.comment = "tall";
  evening.duration = "00:00:20";
  // The upright counterpart, 1080 / 1920 = 0.5625, which is exact and therefore short in the body.
  evening.aspectRatio = 1080.0 / 1920.0;
  // The order of the items is the order in the answer, where they form a JSON array.
  return MenuInformation{"Lobby", {morning, evening}};
}
// Keeps the API itself off, so the rows built on it show that the role alone opens the flingo
// words and the screenshot path. The reverse holds too: with the actor role and the API off, /play
// is answered with 404.
ApiSettingsValues role(std::string type) { return ApiSettingsValues{.enabled = false, .flingoType = std::move(type)}; }
// An actor that asks other players for a secret. The comparison respects case: with S set here,
// "Bearer s" gets 401 just as a missing header does.
ApiSettingsValues actorWithSecret(std::string secret) {
  return ApiSettingsValues{.enabled = false, .flingoType = "actor", .peerSecret = std::move(secret)};
}
// A peer on this machine's subnet 10.1.0.0/24 (10.0.0.5 lies outside it).
constexpr const char* kPeer = "10.1.0.7";
const std::vector<std::string> kSubnet{"10.1.0.0/24"};
const FlingoPlacement kPlaced{"FLINGO-1", 0.25f, 0.25f, 0.5f, 0.5f, -1.0, 0.0, false};

// Longer than the 256 characters that the notification route keeps of a headline, so the row that
// uses it expects 44 fewer. The parentheses matter, since braces would be read as a list of
// characters. It is defined above the suite's registration, and objects of one file are
// initialized from top to bottom.
const std::string kLong300(300, 'h');

// The rows also fix the order of the checks. A stranger, a page or a foreign Host is refused
// first, even for an unknown word; then comes the API switch, which gives 404 before a local
// caller is asked for its token; then the query or body, so "/nosuchroute" without a query is 400
// and not 501; then the word, its arguments and last the player. Swapping two of these steps in
// the service changes the status of a row that fails both.
std::vector<Case> cases() {
  // Each row runs with its own home, player and service, so rows can be added, moved or removed
  // without touching the others. For a new one, name the fields in the order of Case, and list the
  // player's lines even when an error status is expected, if the route gets as far as asking.
  // Signs and scales deserve a look: /volumedown with step=-5 is expected as a change of 0.05,
  // since the step is divided by 100 and its sign turned around.
  return {
      // Dispatch: words, paths, queries, bodies.
      {.name = "play by name", .target = "/play?name=Lobby", .calls = {"play name Lobby from 127.0.0.1"}},
      {.name = "word and keys in any case", .target = "/Play?NAME=Lobby", .calls = {"play name Lobby from 127.0.0.1"}},
      {.name = "pieces after the word ignored",
       .target = "/play/extra?name=Lobby",
       .calls = {"play name Lobby from 127.0.0.1"}},
      {.name = "GET without query", .target = "/play", .status = 400},
      {.name = "unlisted word", .target = "/nosuchroute?x=1", .status = 501},
      {.name = "query checked before the word", .target = "/nosuchroute", .status = 400},
      {.name = "empty word", .target = "/?a=1", .status = 501},
      {.name = "word with a digit", .target = "/play2?a=1", .status = 501},
      {.name = "path without slash", .target = "play?name=x", .status = 404},
      {.name = "empty query plays home", .target = "/play?", .calls = {"play home  from 127.0.0.1"}},
      {.name = "keys of setstate keep their case",
       .target = "/setstate?MyVar=1",
       .calls = {R"(setState {"MyVar":"1"})"}},
      {.name = "POST keys lower-cased, setstate too",
       .method = "POST",
       .target = "/setstate",
       .body = R"({"MyVar":"1"})",
       .calls = {R"(setState {"myvar":"1"})"}},
      {.name = "setstate takes text values only",
       .method = "POST",
       .target = "/setstate",
       .body = R"({"a":"x","b":2})",
       .calls = {R"(setState {"a":"x"})"}},
      {.name = "POST array", .method = "POST", .target = "/play", .body = "[1]", .status = 400},
      {.name = "POST bare number", .method = "POST", .target = "/play", .body = "42", .status = 400},
      {.name = "POST not JSON", .method = "POST", .target = "/play", .body = "{nope", .status = 400},
      {.name = "POST without body", .method = "POST", .target = "/play", .status = 400},
      {.name = "POST reads the body, not the URL query",
       .method = "POST",
       .target = "/play?name=x",
       .body = "{}",
       .calls = {"play home  from 127.0.0.1"}},
      {.name = "last of keys differing in case wins (GET)",
       .target = "/play?name=A&NAME=B",
       .calls = {"play name B from 127.0.0.1"}},
      {.name = "last of members differing in case wins (POST)",
       .method = "POST",
       .target = "/play",
       .body = R"({"Name":"A","NAME":"B"})",
       .calls = {"play name B from 127.0.0.1"}},
      // A key whose value is not text is passed over as if absent.
      {.name = "play: an id that is a number gives way to the name",
       .method = "POST",
       .target = "/play",
       .body = R"({"id":42,"name":"Lobby"})",
       .calls = {"play name Lobby from 127.0.0.1"}},
      {.name = "play: null, boolean and object keys give way to the name",
       .method = "POST",
       .target = "/play",
       .body = R"({"id":null,"rfid":true,"name":"Lobby"})",
       .calls = {"play name Lobby from 127.0.0.1"}},
      {.name = "play: an rfid that is a list gives way to the name",
       .method = "POST",
       .target = "/play",
       .body = R"({"rfid":["t1"],"name":"Lobby"})",
       .calls = {"play name Lobby from 127.0.0.1"}},
      {.name = "play: no key that is text plays regular playback",
       .method = "POST",
       .target = "/play",
       .body = R"({"id":42,"name":{"x":1}})",
       .calls = {"play home  from 127.0.0.1"}},
      {.name = "PUT", .method = "PUT", .target = "/play?name=x", .status = 501},
      {.name = "DELETE", .method = "DELETE", .target = "/play?name=x", .status = 501},
      {.name = "bad UTF-8 made valid", .target = "/play?name=%FF", .calls = {"play name \xEF\xBF\xBD from 127.0.0.1"}},
      {.name = "nothing to play",
       .target = "/play?id=none",
       .playFinds = false,
       .status = 404,
       .calls = {"play id none from 127.0.0.1"}},
      {.name = "main thread busy", .target = "/getvolume?x=1", .busy = true, .status = 503},
      // The enable gate.
      {.name = "gate off: play", .target = "/play?name=x", .settings = off(), .status = 404},
      {.name = "gate off: notification too", .target = "/notification?text=x", .settings = off(), .status = 404},
      {.name = "gate off before a local caller is asked for the token",
       .target = "/getvolume?x=1",
       .settings = ApiSettingsValues{.enabled = false, .token = "T"},
       .status = 404},
      {.name = "gate off: strangers refused first",
       .target = "/getvolume?x=1",
       .caller = "10.0.0.5",
       .settings = off(),
       .status = 403},
      // Callers and tokens.
      {.name = "no token: others refused", .target = "/getvolume?x=1", .caller = "10.0.0.5", .status = 403},
      {.name = "no token: IPv6 loopback answered",
       .target = "/getvolume?x=1",
       .caller = "::1",
       .calls = {"volume player"},
       .body_ = "100.0"},
      {.name = "token missing",
       .target = "/getvolume?x=1",
       .caller = "10.0.0.5",
       .settings = withToken("T"),
       .status = 401,
       .header = std::pair<std::string, std::string>("WWW-Authenticate", "Bearer")},
      {.name = "token wrong",
       .target = "/getvolume?x=1",
       .caller = "10.0.0.5",
       .authorization = "Bearer X",
       .settings = withToken("T"),
       .status = 401},
      {.name = "token right",
       .target = "/getvolume?x=1",
       .caller = "10.0.0.5",
       .authorization = "Bearer T",
       .settings = withToken("T"),
       .calls = {"volume player"},
       .body_ = "100.0"},
      {.name = "token set: loopback needs it too",
       .target = "/getvolume?x=1",
       .settings = withToken("T"),
       .status = 401},
      {.name = "token set: play answers loopback peers",
       .target = "/play?id=m",
       .settings = withToken("T"),
       .calls = {"play id m from 127.0.0.1"}},
      {.name = "play from an unknown peer", .target = "/play?id=m", .caller = "10.0.0.5", .status = 403},
      {.name = "play with the token from afar",
       .target = "/play?id=m",
       .caller = "10.0.0.5",
       .authorization = "Bearer T",
       .settings = withToken("T"),
       .calls = {"play id m from 10.0.0.5"}},
      {.name = "menu word from a stranger", .target = "/getmenuinformation?x=1", .caller = "10.0.0.5", .status = 403},
      {.name = "hand-over word not built", .method = "POST", .target = "/control", .body = "{}", .status = 404},
      // The menu routes for other players.
      {.name = "menu of a channel's programmes",
       .method = "POST",
       .target = "/getMenuInformation",
       .body = R"({"target":"ch1","level":3})",
       .menuAnswer = lobbyMenu(),
       .calls = {"menuInformation ch1 3"},
       .body_ = R"({"headline":"Lobby","items":[{"aspectRatio":1.7777777777777777,"comment":"","duration":"00:00:10",)"
                R"("id":"p1","name":"Morning"},{"aspectRatio":0.5625,"comment":"tall","duration":"00:00:20",)"
                R"("id":"p2","name":"Evening"}]})",
       .contentType = "application/json"},
      {.name = "menu as GET: the level is text", .target = "/getMenuInformation?target=ch1&level=3", .status = 400},
      {.name = "menu level as text",
       .method = "POST",
       .target = "/getmenuinformation",
       .body = R"({"target":"ch1","level":"3"})",
       .status = 400},
      {.name = "menu level 6",
       .method = "POST",
       .target = "/getmenuinformation",
       .body = R"({"target":"ch1","level":6})",
       .status = 400},
      {.name = "menu level -1",
       .method = "POST",
       .target = "/getmenuinformation",
       .body = R"({"target":"ch1","level":-1})",
       .status = 400},
      {.name = "menu level 3.5",
       .method = "POST",
       .target = "/getmenuinformation",
       .body = R"({"target":"ch1","level":3.5})",
       .status = 400},
      {.name = "menu level past 64 bits",
       .method = "POST",
       .target = "/getmenuinformation",
       .body = R"({"target":"ch1","level":18446744073709551615})",
       .status = 400},
      {.name = "menu level 0 lists contents",
       .method = "POST",
       .target = "/getmenuinformation",
       .body = R"({"target":"s1","level":0})",
       .menuAnswer = MenuInformation{"Slide", {}},
       .calls = {"menuInformation s1 0"},
       .body_ = R"({"headline":"Slide","items":[]})"},
      {.name = "menu without target",
       .method = "POST",
       .target = "/getmenuinformation",
       .body = R"({"level":3})",
       .status = 400},
      {.name = "menu target as number",
       .method = "POST",
       .target = "/getmenuinformation",
       .body = R"({"target":7,"level":3})",
       .status = 400},
      {.name = "menu of an unknown target",
       .method = "POST",
       .target = "/getmenuinformation",
       .body = R"({"target":"nobody","level":3})",
       .status = 404,
       .calls = {"menuInformation nobody 3"}},
      {.name = "menu switched off",
       .method = "POST",
       .target = "/getmenuinformation",
       .body = R"({"target":"ch1","level":3})",
       .settings = off(),
       .status = 404},
      {.name = "menu from another subnet",
       .method = "POST",
       .target = "/getmenuinformation",
       .body = R"({"target":"ch1","level":3})",
       .caller = "10.0.1.5",
       .host = "10.0.0.2:8005",
       .subnets = {"10.0.0.2/24"},
       .status = 403},
      {.name = "menu from the own subnet",
       .method = "POST",
       .target = "/getmenuinformation",
       .body = R"({"target":"ch1","level":3})",
       .caller = "10.0.0.5",
       .host = "10.0.0.2:8005",
       .menuAnswer = MenuInformation{"Lobby", {}},
       .subnets = {"10.0.0.2/24"},
       .calls = {"menuInformation ch1 3"}},
      {.name = "menu with the integrator token from afar",
       .method = "POST",
       .target = "/getmenuinformation",
       .body = R"({"target":"ch1","level":3})",
       .caller = "10.0.1.5",
       .authorization = "Bearer T",
       .host = "10.0.0.2:8005",
       .settings = withToken("T"),
       .subnets = {"10.0.0.2/24"},
       .status = 403},
      {.name = "menu without the peer secret",
       .method = "POST",
       .target = "/getmenuinformation",
       .body = R"({"target":"ch1","level":3})",
       .settings = withPeerSecret("S"),
       .status = 401,
       .header = std::pair<std::string, std::string>{"WWW-Authenticate", "Bearer"}},
      {.name = "menu with a wrong peer secret",
       .method = "POST",
       .target = "/getmenuinformation",
       .body = R"({"target":"ch1","level":3})",
       .caller = "10.0.0.5",
       .authorization = "Bearer T",
       .host = "10.0.0.2:8005",
       .settings = withPeerSecret("S"),
       .subnets = {"10.0.0.2/24"},
       .status = 401},
      {.name = "menu with the peer secret",
       .method = "POST",
       .target = "/getmenuinformation",
       .body = R"({"target":"ch1","level":3})",
       .caller = "10.0.0.5",
       .authorization = "Bearer S",
       .host = "10.0.0.2:8005",
       .settings = withPeerSecret("S"),
       .menuAnswer = MenuInformation{"Lobby", {}},
       .subnets = {"10.0.0.2/24"},
       .calls = {"menuInformation ch1 3"}},
      {.name = "menu from a page",
       .method = "POST",
       .target = "/getmenuinformation",
       .body = R"({"target":"ch1","level":3})",
       .origin = "http://10.0.0.5",
       .status = 403},
      {.name = "icon",
       .target = "/getIcon?id=p1",
       .preview = std::string("\x89PNG\r\n\x1a\nrest", 12),
       .calls = {"previewFile p1"},
       .body_ = std::string("\x89PNG\r\n\x1a\nrest", 12),
       .contentType = "image/png"},
      {.name = "icon without id", .target = "/geticon?x=1", .status = 400},
      {.name = "icon of no element or preview", .target = "/geticon?id=p9", .status = 404, .calls = {"previewFile p9"}},
      // An element whose preview picture is not there has none.
      {.name = "icon file gone",
       .target = "/geticon?id=p1",
       .previewMissing = true,
       .status = 404,
       .calls = {"previewFile p1"}},
      {.name = "icon that cannot be read",
       .target = "/geticon?id=p1",
       .previewUnreadable = true,
       .status = 500,
       .calls = {"previewFile p1"}},
      {.name = "icon switched off", .target = "/geticon?id=p1", .settings = off(), .status = 404},
      // Another player's play.
      {.name = "play posted by a peer",
       .method = "POST",
       .target = "/play",
       .body = R"({"id":"s1"})",
       .caller = "10.0.0.5",
       .host = "10.0.0.2:8005",
       .subnets = {"10.0.0.2/24"},
       .calls = {"play id s1 from 10.0.0.5"}},
      {.name = "play by GET from a peer: pages can send that",
       .target = "/play?id=s1",
       .caller = "10.0.0.5",
       .host = "10.0.0.2:8005",
       .subnets = {"10.0.0.2/24"},
       .status = 403},
      {.name = "play posted by a peer without the secret",
       .method = "POST",
       .target = "/play",
       .body = R"({"id":"s1"})",
       .caller = "10.0.0.5",
       .host = "10.0.0.2:8005",
       .settings = withPeerSecret("S"),
       .subnets = {"10.0.0.2/24"},
       .status = 401},
      {.name = "play posted by a peer with the secret",
       .method = "POST",
       .target = "/play",
       .body = R"({"id":"s1"})",
       .caller = "10.0.0.5",
       .authorization = "Bearer S",
       .host = "10.0.0.2:8005",
       .settings = withPeerSecret("S"),
       .subnets = {"10.0.0.2/24"},
       .calls = {"play id s1 from 10.0.0.5"}},
      {.name = "a peer calls no integrator word",
       .method = "POST",
       .target = "/stop",
       .body = R"({"id":"s1"})",
       .caller = "10.0.0.5",
       .host = "10.0.0.2:8005",
       .subnets = {"10.0.0.2/24"},
       .status = 403},
      // Browsers and hosts.
      {.name = "a page's Origin", .target = "/play?name=x", .origin = "http://127.0.0.1:8000", .status = 403},
      {.name = "cross-site fetch", .target = "/play?name=x", .secFetchSite = "cross-site", .status = 403},
      {.name = "same-site image", .target = "/play?name=x", .secFetchSite = "same-site", .status = 403},
      {.name = "typed in the address bar",
       .target = "/play?name=x",
       .secFetchSite = "none",
       .calls = {"play name x from 127.0.0.1"}},
      {.name = "foreign Host", .target = "/play?name=x", .host = "evil.example:8005", .status = 403},
      {.name = "foreign Host with a token set",
       .target = "/play?name=x",
       .host = "evil.example:8005",
       .settings = withToken("T"),
       .status = 401},
      {.name = "foreign Host with the token",
       .target = "/play?name=x",
       .authorization = "Bearer T",
       .host = "evil.example:8005",
       .settings = withToken("T"),
       .calls = {"play name x from 127.0.0.1"}},
      {.name = "the host name needs the token", .target = "/skip?x=1", .host = "signage-7:8005", .status = 403},
      {.name = "an address of this machine needs the token",
       .target = "/skip?x=1",
       .host = "10.0.0.9:8005",
       .status = 403},
      {.name = "mapped loopback Host", .target = "/skip?x=1", .host = "[::ffff:127.0.0.1]:8005", .status = 403},
      {.name = "loopback Host without the port", .target = "/skip?x=1", .host = "127.0.0.1", .status = 403},
      {.name = "loopback Host from afar", .target = "/skip?x=1", .caller = "10.0.0.5", .status = 403},
      {.name = "localhost",
       .target = "/play?name=x",
       .host = "localhost:8005",
       .calls = {"play name x from 127.0.0.1"}},
      {.name = "IPv6 Host", .target = "/play?name=x", .host = "[::1]:8005", .calls = {"play name x from 127.0.0.1"}},
      {.name = "no Host needs the token", .target = "/play?name=x", .host = std::nullopt, .status = 403},
      {.name = "foreign Host before the dispatch", .target = "/nosuchroute", .host = "evil.example", .status = 403},
      // Screenshot path.
      {.name = "screenshot without the actor role", .target = "/getscreenshot", .status = 404},
      {.name = "screenshot path in any case", .target = "/getScreenShot", .settings = role("actor"), .status = 500},
      {.name = "screenshot from a stranger",
       .target = "/getscreenshot",
       .caller = "10.0.0.5",
       .settings = role("actor"),
       .status = 403},
      {.name = "actor role without API: routes off", .target = "/play?x=1", .settings = role("actor"), .status = 404},
      {.name = "screenshot from a peer of the subnet",
       .target = "/getscreenshot",
       .caller = kPeer,
       .settings = role("actor"),
       .subnets = kSubnet,
       .status = 500},
      {.name = "screenshot without the peer secret",
       .target = "/getscreenshot",
       .caller = kPeer,
       .settings = actorWithSecret("S"),
       .subnets = kSubnet,
       .status = 401},
      // The words an actor serves its controllers.
      {.name = "flingo answers the placement",
       .method = "POST",
       .target = "/flingo",
       .body = R"({"url":"http://10.1.0.7:8081/a.png","Finished":true,"secret":"x"})",
       .caller = kPeer,
       .settings = role("actor"),
       .subnets = kSubnet,
       .flingoAnswer = kPlaced,
       .calls = {R"(flingo {"finished":true,"secret":"x","url":"http://10.1.0.7:8081/a.png"} from 10.1.0.7)"},
       .body_ = R"({"finished":true,"height":0.5,"id":"FLINGO-1","inContainer":false,"mirror_x":-1.0,"mirror_y":0.0,)"
                R"("url":"http://10.1.0.7:8081/a.png","width":0.5,"x":0.25,"y":0.25})"},
      {.name = "flingo that describes nothing",
       .method = "POST",
       .target = "/flingo",
       .body = R"({"url":"file:///etc/passwd"})",
       .settings = role("actor"),
       .status = 400,
       .calls = {R"(flingo {"url":"file:///etc/passwd"} from 127.0.0.1)"}},
      {.name = "flingo on a controller",
       .method = "POST",
       .target = "/flingo",
       .body = "{}",
       .settings = role("controller"),
       .status = 404},
      {.name = "flingo while off, API on", .method = "POST", .target = "/flingo", .body = "{}", .status = 404},
      {.name = "flingo from outside the subnets",
       .method = "POST",
       .target = "/flingo",
       .body = "{}",
       .caller = "10.0.0.5",
       .settings = role("actor"),
       .subnets = kSubnet,
       .status = 403},
      {.name = "flingo from outside even on a controller",
       .target = "/clearflingo?x=1",
       .caller = "10.0.0.5",
       .settings = role("controller"),
       .subnets = kSubnet,
       .status = 403},
      {.name = "a wrong peer secret",
       .method = "POST",
       .target = "/flingo",
       .body = "{}",
       .caller = kPeer,
       .authorization = "Bearer s",
       .settings = actorWithSecret("S"),
       .subnets = kSubnet,
       .status = 401},
      {.name = "the peer secret",
       .target = "/identifyScreen?id=3",
       .caller = kPeer,
       .authorization = "Bearer S",
       .settings = actorWithSecret("S"),
       .subnets = kSubnet,
       .calls = {"identify 3"}},
      {.name = "the integrators' token is no peer secret",
       .target = "/identifyScreen?id=3",
       .caller = kPeer,
       .authorization = "Bearer T",
       .settings = ApiSettingsValues{.enabled = false, .token = "T", .flingoType = "actor", .peerSecret = "S"},
       .subnets = kSubnet,
       .status = 401},
      {.name = "containers",
       .target = "/getFlingoContainer?x=1",
       .settings = role("actor"),
       .calls = {"flingoContainers"},
       .body_ = R"({"box1":"Box"})"},
      {.name = "control pause",
       .method = "POST",
       .target = "/control",
       .body = R"({"task":"pause","id":"L"})",
       .settings = role("actor"),
       .calls = {"control L pause"}},
      {.name = "control with an object",
       .method = "POST",
       .target = "/control",
       .body = R"({"task":"position","id":"L","param":{"x":0.1}})",
       .settings = role("actor"),
       .calls = {R"(control L position {"x":0.1})"}},
      {.name = "control param as text passes none",
       .target = "/control?task=setvolume&id=L&param=0.5",
       .settings = role("actor"),
       .calls = {"control L setvolume"}},
      {.name = "control of no layer",
       .target = "/control?task=stop&id=none",
       .settings = role("actor"),
       .controlFinds = false,
       .status = 404,
       .calls = {"control none stop"}},
      {.name = "control without id", .target = "/control?task=stop", .settings = role("actor"), .status = 400},
      {.name = "clear containers by name",
       .target = "/clearflingo?name=a,,b",
       .settings = role("actor"),
       .calls = {"clearContainers a,,b"}},
      {.name = "clear all", .target = "/clearFlingo?x=1", .settings = role("actor"), .calls = {"clearFlingos force"}},
      {.name = "clear softly",
       .method = "POST",
       .target = "/clearFlingo",
       .body = R"({"force":false})",
       .settings = role("actor"),
       .calls = {"clearFlingos soft"}},
      {.name = "force as text in a GET is no Boolean",
       .target = "/clearflingo?force=false",
       .settings = role("actor"),
       .calls = {"clearFlingos force"}},
      {.name = "identify by a number in a POST",
       .method = "POST",
       .target = "/identifyScreen",
       .body = R"({"id":3})",
       .settings = role("actor"),
       .calls = {"identify 3"}},
      {.name = "identify three", .target = "/identifyscreen?id=three", .settings = role("actor"), .status = 400},
      {.name = "identify empty", .target = "/identifyscreen?id=", .settings = role("actor"), .status = 400},
      {.name = "identify signed",
       .target = "/identifyscreen?id=-4",
       .settings = role("actor"),
       .calls = {"identify -4"}},
      {.name = "blur on", .target = "/flingoblur?on=true", .settings = role("actor"), .calls = {"blur on"}},
      {.name = "blur off wins",
       .target = "/flingoblur?on=true&off=true",
       .settings = role("actor"),
       .calls = {"blur off"}},
      {.name = "blur 1 in a GET", .target = "/flingoblur?on=1", .settings = role("actor"), .status = 400},
      {.name = "blur in a POST",
       .method = "POST",
       .target = "/flingoblur",
       .body = R"({"on":true})",
       .settings = role("actor"),
       .calls = {"blur on"}},
      {.name = "background white",
       .target = "/flingoBackground?background=white",
       .settings = role("actor"),
       .calls = {"background white"}},
      {.name = "background White",
       .target = "/flingobackground?background=White",
       .settings = role("actor"),
       .status = 400},
      {.name = "sound ON", .target = "/flingosound?sound=ON", .settings = role("actor"), .calls = {"sound on"}},
      {.name = "sound maybe", .target = "/flingosound?sound=maybe", .settings = role("actor"), .status = 400},
      // Playback routes.
      {.name = "stop a component", .target = "/stop?id=c1", .calls = {"stop id:c1 from 127.0.0.1"}},
      {.name = "stop the player", .target = "/stop?x=1", .calls = {"stop player from 127.0.0.1"}},
      {.name = "stop by type", .target = "/stop?type=video", .calls = {"stop type:video from 127.0.0.1"}},
      {.name = "stop: an id that is a number gives way to the name",
       .method = "POST",
       .target = "/stop",
       .body = R"({"id":7,"name":"Logo"})",
       .calls = {"stop id:Logo from 127.0.0.1"}},
      {.name = "stop: names that are no text give way to the type",
       .method = "POST",
       .target = "/stop",
       .body = R"({"rfid":false,"name":[1],"type":"video"})",
       .calls = {"stop type:video from 127.0.0.1"}},
      {.name = "stop: no selector that is text stops the player",
       .method = "POST",
       .target = "/stop",
       .body = R"({"id":7,"type":1})",
       .calls = {"stop player from 127.0.0.1"}},
      {.name = "pause: a name that is a number gives way to the type",
       .method = "POST",
       .target = "/pause",
       .body = R"({"name":3,"type":"video"})",
       .calls = {"pause type:video"}},
      {.name = "volume: an id that is a number sets the player's",
       .method = "POST",
       .target = "/volume",
       .body = R"({"level":"20","id":7})",
       .calls = {"setVolume player 0.2 0"}},
      {.name = "getvolume: an id that is an object gives way to the name",
       .method = "POST",
       .target = "/getvolume",
       .body = R"({"id":{},"name":"Trailer"})",
       .calls = {"volume id:Trailer"},
       .body_ = "100.0"},
      {.name = "opacity: an id that is a number gives way to the name",
       .method = "POST",
       .target = "/opacity",
       .body = R"({"opacity":"50","id":7,"name":"Logo"})",
       .calls = {"setOpacity Logo 0.5"}},
      {.name = "getopacity: only an id that is a number",
       .method = "POST",
       .target = "/getopacity",
       .body = R"({"id":7})",
       .status = 500},
      {.name = "pause by name", .target = "/pause?name=Logo", .calls = {"pause id:Logo"}},
      {.name = "resume the player", .target = "/resume?", .calls = {"resume player"}},
      {.name = "skip", .target = "/skip?x=1", .calls = {"skip from 127.0.0.1"}},
      {.name = "next", .target = "/next?x=1", .calls = {"skip from 127.0.0.1"}},
      {.name = "prev", .target = "/prev?x=1", .calls = {"previous from 127.0.0.1"}},
      // Time, sync and state.
      {.name = "skipto", .target = "/skipto?h=1&m=2&s=3.5&ms=250&name=V", .calls = {"skipTo id:V 3723.75"}},
      {.name = "skipto long key first", .target = "/skipto?hour=2&h=1&type=video", .calls = {"skipTo type:video 7200"}},
      {.name = "skipto without selector", .target = "/skipto?h=1", .status = 400},
      {.name = "videoskip default", .target = "/videoskip?x=1", .calls = {"videoSkip 10"}},
      {.name = "videoskip back", .target = "/videoskip?step=-5", .calls = {"videoSkip -5"}},
      {.name = "videoskip infinite step", .target = "/videoskip?step=inf", .calls = {"videoSkip 10"}},
      {.name = "sync without id", .target = "/sync?rule=leave", .status = 400},
      {.name = "sync", .target = "/sync?id=A&rule=Leave", .calls = {"sync A Leave"}},
      {.name = "syncoff", .target = "/syncoff?x=1", .calls = {"syncOff"}},
      {.name = "syncon", .target = "/syncon?x=1", .calls = {"syncOn"}},
      {.name = "scheduler", .target = "/scheduler?x=1", .calls = {"scheduler"}},
      {.name = "sleep not built", .target = "/sleep?x=1", .status = 501, .calls = {"sleep"}},
      // Volume.
      {.name = "volume", .target = "/volume?level=50", .calls = {"setVolume player 0.5 0"}},
      {.name = "setvolume", .target = "/setvolume?level=50", .calls = {"setVolume player 0.5 0"}},
      {.name = "volume plus sign", .target = "/volume?level=+50", .calls = {"setVolume player 0.5 0"}},
      {.name = "volume minus zero", .target = "/volume?level=-0", .calls = {"setVolume player 0.0 0"}},
      {.name = "volume above 100", .target = "/volume?level=101", .status = 400},
      {.name = "volume below 0", .target = "/volume?level=-1", .status = 400},
      {.name = "volume fraction", .target = "/volume?level=50.5", .status = 400},
      {.name = "volume empty", .target = "/volume?level=", .status = 400},
      {.name = "volume as a number", .method = "POST", .target = "/volume", .body = R"({"level":50})", .status = 400},
      {.name = "volume of a component with fade",
       .target = "/volume?level=80&name=Trailer&fade=2",
       .calls = {"setVolume id:Trailer 0.8 2"}},
      {.name = "volume infinite fade", .target = "/volume?level=80&fade=inf", .calls = {"setVolume player 0.8 0"}},
      {.name = "getvolume",
       .target = "/getvolume?x=1",
       .volumeAnswer = 0.15f,
       .calls = {"volume player"},
       .body_ = "15.000001"},
      {.name = "getvolume without sound",
       .target = "/getvolume?name=Clock",
       .volumeAnswer = std::nullopt,
       .status = 404,
       .calls = {"volume id:Clock"}},
      {.name = "volumeup default step", .target = "/volumeup?step=abc", .calls = {"changeVolume player 0.1 0"}},
      {.name = "volumedown negative step", .target = "/volumedown?step=-5", .calls = {"changeVolume player 0.05 0"}},
      {.name = "volumeup NaN step", .target = "/volumeup?step=nan", .calls = {"changeVolume player 0.1 0"}},
      // Screen, notification, device, debug.
      {.name = "notification", .target = "/notification?text=Hello", .calls = {"notification -|Hello|20|-"}},
      {.name = "notification sound",
       .target = "/notification?text=a&sound=PING&duration=3",
       .calls = {"notification -|a|3|ping"}},
      {.name = "notification unknown sound, bad duration",
       .target = "/notification?text=a&sound=bell&duration=abc",
       .calls = {"notification -|a|20|-"}},
      {.name = "notification endless duration",
       .target = "/notification?text=a&duration=inf",
       .calls = {"notification -|a|20|-"}},
      {.name = "notification headline cut",
       .target = "/notification?headline=" + kLong300,
       .calls = {"notification " + std::string(256, 'h') + "|-|20|-"}},
      {.name = "rotate", .target = "/rotate?angle=90", .calls = {"rotate 90"}},
      {.name = "rotate word", .target = "/rotate?angle=ninety", .status = 400},
      {.name = "rotate leading blank", .target = "/rotate?angle=%2045", .status = 400},
      {.name = "rotate NaN", .target = "/rotate?angle=nan", .status = 400},
      {.name = "rotate back a quarter", .target = "/rotate?angle=-90", .calls = {"rotate -90"}},
      {.name = "rotate full turn", .target = "/rotate?angle=360", .calls = {"rotate 360"}},
      {.name = "rotate askew", .target = "/rotate?angle=45", .calls = {"rotate 45"}},
      {.name = "rotate almost a quarter", .target = "/rotate?angle=90.5", .calls = {"rotate 90.5"}},
      {.name = "rotate past a turn", .target = "/rotate?angle=450", .calls = {"rotate 450"}},
      {.name = "rotate huge", .target = "/rotate?angle=1e308", .calls = {"rotate 1e+308"}},
      {.name = "rotate infinite", .target = "/rotate?angle=-inf", .status = 400},
      {.name = "opacity", .target = "/opacity?opacity=50&name=Logo", .calls = {"setOpacity Logo 0.5"}},
      {.name = "opacity: id decides",
       .target = "/opacity?opacity=50&id=none&name=Logo",
       .calls = {"setOpacity none 0.5"}},
      {.name = "opacity without component", .target = "/opacity?opacity=50"},
      {.name = "opacity infinite", .target = "/opacity?opacity=inf&name=Logo", .status = 400},
      {.name = "getopacity",
       .target = "/getopacity?name=Logo",
       .opacityAnswer = 0.5f,
       .calls = {"opacity Logo"},
       .body_ = "50.0"},
      {.name = "getopacity never set", .target = "/getopacity?name=Logo", .status = 500, .calls = {"opacity Logo"}},
      {.name = "getopacity without component", .target = "/getopacity?x=1", .status = 500},
      {.name = "debug without ad schedulers",
       .target = "/debug/ads?number=-1",
       .calls = {"adPlan -1"},
       .body_ = "[\n\n]"},
      {.name = "debug lines",
       .target = "/debug/ads?number=1&single=true",
       .plan = {"a", "b"},
       .calls = {"adPlan 1 single"},
       .body_ = "[\n\"a\",\n\"b\"\n]"},
      {.name = "debug lines are JSON strings whatever a media name holds",
       .target = "/debug/ads?number=0",
       .plan = {"12:00 say \"hi\".mp4", "tab\there\nnew line \x01 back\\slash", "caf\xc3\xa9 \xff.png"},
       .calls = {"adPlan 0"},
       .body_ = "[\n\"12:00 say \\\"hi\\\".mp4\",\n\"tab\\there\\nnew line \\u0001 back\\\\slash\",\n"
                "\"caf\xc3\xa9 \xef\xbf\xbd.png\"\n]"},
      {.name = "debug other", .target = "/debug/other?number=0", .body_ = "[\n\n]"},
      {.name = "usbcall not allowed", .target = "/usbcall?vendor=1234&product=5678&data=01ff", .status = 403},
      {.name = "usbcall sent",
       .target = "/usbcall?vendor=1234&product=5678&data=01ff",
       .settings = ApiSettingsValues{.usbDevices = {"1234:5678"}},
       .calls = {"usbReport 1234:5678 01ff"}},
      {.name = "usbcall invalid hex",
       .target = "/usbcall?vendor=1234&product=5678&data=0G1",
       .settings = ApiSettingsValues{.usbDevices = {"1234:5678"}},
       .usbAnswer = UsbReportOutcome::invalidHex,
       .status = 400,
       .calls = {"usbReport 1234:5678 0G1"}},
      {.name = "usbcall no device",
       .target = "/usbcall?vendor=1234&product=5678&data=01",
       .settings = ApiSettingsValues{.usbDevices = {"1234:5678"}},
       .usbAnswer = UsbReportOutcome::noDevice,
       .status = 404,
       .calls = {"usbReport 1234:5678 01"}},
      {.name = "usbcall write failed",
       .target = "/usbcall?vendor=1234&product=5678&data=01",
       .settings = ApiSettingsValues{.usbDevices = {"1234:5678"}},
       .usbAnswer = UsbReportOutcome::writeFailed,
       .status = 500,
       .calls = {"usbReport 1234:5678 01"}},
      {.name = "usbcall without data",
       .target = "/usbcall?vendor=1234&product=5678",
       .settings = ApiSettingsValues{.usbDevices = {"1234:5678"}},
       .status = 400},
      {.name = "usbcall hex id", .target = "/usbcall?vendor=0x4d8&product=1&data=01", .status = 400},
      {.name = "savearrangement", .target = "/savearrangement?x=1", .status = 500, .calls = {"saveArrangement"}},
  };
}

// Carries no state; it exists to give the test GetParam(). What a row needs is created inside the
// test body, so nothing can leak from one row into the next.
class WebServiceDispatch : public ::testing::TestWithParam<Case> {};

// Plays one row through: store the settings, prepare the player's answers, build the service, ask
// it once and compare. The order matters up to the request, since whatever is set on the player or
// in the home afterwards would come too late for it.
TEST_P(WebServiceDispatch, Answers) {
  const Case& c = GetParam();
  // Holds the settings and the preview files. The settings are not among the arguments of the
  // service below, so they have to be written here before it is asked.
  ApiHome home;
  home.write(c.settings);
  // A new recorder for each row, so its log starts empty. Declared before the service that is
  // handed it, and so destroyed after it.
  RecordingApiPlayer player;
  player.volumeAnswer = c.volumeAnswer;
  player.opacityAnswer = c.opacityAnswer;
  player.plan = c.plan;
  player.playFinds = c.playFinds;
  // From here on a call the player records would throw. The row that sets this expects the service
  // to turn the exception into a 503 and not let it reach the test.
  player.busy = c.busy;
  player.usbAnswer = c.usbAnswer;
  player.menuAnswer = c.menuAnswer;
  // Only a path so far. No file exists under it unless the row brings bytes for one.
  const auto previewPath = home.path() / "icon.preview";
  if (c.preview) {
    // Binary mode keeps the bytes as given; a text stream may rewrite line ends on some platforms,
    // and the icon row has both \r\n and a lone \n in its data. The stream is a temporary, so it
    // is flushed and closed at the end of this statement, before the service opens the file.
    std::ofstream(previewPath, std::ios::binary) << *c.preview;
    // Set only when there are bytes. Otherwise the player names no file, and the icon route
    // answers 404.
    player.previewAnswer = previewPath;
  }
  // Nothing creates this file, so the player names a path that leads nowhere.
  if (c.previewMissing) player.previewAnswer = home.path() / "gone.preview";
  if (c.previewUnreadable) {
    // A directory passes a test for existence but cannot be read as a file. That gives the
    // unreadable case without changing permissions, which would have no effect for a user with
    // full rights.
    std::filesystem::create_directories(home.path() / "folder.preview");
    player.previewAnswer = home.path() / "folder.preview";
  }
  std::vector<IpSubnet> subnets;
  for (const std::string& text : c.subnets) subnets.push_back(*parseIpSubnet(text));
  player.flingoAnswer = c.flingoAnswer;
  player.controlFinds = c.controlFinds;
  // Never started: the port is what callers name.
  WebService service(
      WebService::Options{.port = 8005, .address = "127.0.0.1", .ownSubnets = [subnets] { return subnets; }}, player);

  // The one call under test, made directly on the test's thread. It covers the path from the check
  // of the caller to the finished response, but no sending over the network.
  const ApiResponse response = service.answer(requestOf(c));

  // The checks are EXPECT and not ASSERT, so a failing row reports the status, the calls and the
  // body together. A wrong status is often explained by the calls shown next to it.
  EXPECT_EQ(response.status, c.status);
  // Compares number, order and text of the lines. An extra call fails the row just as a missing
  // one does.
  EXPECT_THAT(player.calls(), ElementsAreArray(c.calls));
  // The guard leaves the body open in rows that do not state one, so the wording of error answers
  // can change without touching the table.
  if (c.body_) {
    EXPECT_EQ(response.body, *c.body_);
  }
  if (c.header) {
    // Contains, because the response may carry further headers that the row does not care about.
    EXPECT_THAT(response.headers, ::testing::Contains(*c.header));
  }
  // The type is tied down only in rows that name it; the others accept whatever the route sets.
  if (c.contentType) {
    EXPECT_EQ(response.contentType, *c.contentType);
  }
  // Holds for each row, answered or refused. This header is what would allow a page from another
  // origin to read the response in a browser, so a route that starts sending it fails here without
  // a row of its own.
  for (const auto& [name, value] : response.headers) EXPECT_NE(name, "Access-Control-Allow-Origin");
}

// ValuesIn() copies the rows and makes one test of each. The full name joins the prefix, the
// suite, the test and the row, as in "Table/WebServiceDispatch.Answers/play_by_name", which can be
// given to --gtest_filter to run a single row.
INSTANTIATE_TEST_SUITE_P(Table, WebServiceDispatch, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           // GoogleTest accepts only letters, digits and underscores in a
                           // parameter's name, so the readable name of the row has to be
                           // converted.
                           std::string name;
                           // Replaces character by character and keeps the length: "blur 1 in a
                           // GET" becomes "blur_1_in_a_GET", and a colon followed by a blank gives
                           // two underscores. The cast in the loop is needed because isalnum() is
                           // undefined for negative values, which a plain char can have.
                           for (char ch : std::string(info.param.name))
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

}  // namespace
}  // namespace oblanto::testing
