/*
 * Checks the decisions made around a web page without loading one in a window: what a page message
 * does, who gets the login, which scripts are injected and which addresses may be opened. The
 * fixture builds a WebViewModel from an address and an optional login, and the tests then call its
 * delegate directly. Page messages go through parsePageMessage and handleMessage to a recorder
 * that stands in for the hand-over service, so a whole exchange is compared as lines of text. The
 * navigation rules are plain functions and need no fixture.
 */
#include <gtest/gtest.h>

#include <QUrl>

#include <string>
#include <vector>

#include "media/web/page_flingo.h"
#include "media/web/web_navigation_rules.h"
#include "media/web/web_view_delegate.h"
#include "media/web/web_view_model.h"
#include "support/component_fixture.h"

namespace oblanto {
namespace {

// The callers join the result as a C string, so the text behind rawValue must be null-terminated
// and outlive this call.
const char* typeName(FlingoType t) { return rawValue(t).data(); }

// Every call a page's messages make of the hand-over, as one line each.
class RecordingFlingo final : public PageFlingo {
 public:
  std::vector<std::string> flingoScreens() const override { return {"10.0.0.2"}; }
  void selectScreen(const std::string& address, const std::string& container) override {
    calls.push_back("select " + address + " " + container);
  }
  void simpleFlingo(const std::string& address, FlingoType type, const std::optional<std::string>& url,
                    const std::optional<std::string>& data) override {
    // A dash marks an absent value, which keeps it apart from an empty string.
    calls.push_back("simple " + address + " " + typeName(type) + " " + url.value_or("-") + " " + data.value_or("-"));
  }
  void send(FlingoType type, const nlohmann::json& body) override {
    // dump() without arguments writes compact JSON, so the expected lines have no spaces inside
    // the body.
    calls.push_back(std::string("send ") + typeName(type) + " " + body.dump());
  }
  void flingoImage(const std::string& jpeg) override { calls.push_back("image " + jpeg); }
  void flingoVideo(const std::string& data) override { calls.push_back("video " + data); }
  void flingoWebsite(const std::string& url, const std::string&) override { calls.push_back("website " + url); }
  void clearFlingo(const std::optional<std::string>& address, bool force) override {
    calls.push_back("clear " + address.value_or("selected") + (force ? " forced" : ""));
  }
  std::vector<std::string> calls;
};

class WebDelegate : public testing::ComponentFixture {
 protected:
  // Left out, user and password stay nullopt; the tests pass an empty string where they want a
  // password that is set but blank.
  std::shared_ptr<WebViewModel> web(const std::string& url, std::optional<std::string> user = std::nullopt,
                                    std::optional<std::string> password = std::nullopt) {
    auto c = testing::element("web", ComponentType::website);
    c->data->setUrl(url);
    c->data->setUsername(user);
    c->data->setPassword(password);
    return make<WebViewModel>(c);
  }
};

TEST_F(WebDelegate, MessagesReachTheHandOverOnlyForKnownPeers) {
  auto flingo = std::make_shared<RecordingFlingo>();
  // Installed before the model is made, so the model can't meet another service first.
  services().pageFlingo = flingo;
  auto m = web("http://127.0.0.1:9/");
  struct Case {
    std::string body;
    std::vector<std::string> calls;
  };
  // A flingo body reads flingo#type#url#data#target, with data in base64: aGVsbG8= is "hello".
  // With an empty target the selected screen is served, and image or video data wins over the url.
  // With a target, url and data are both passed on through simpleFlingo. Bodies with too few or
  // too many parts, or with an address outside flingoScreens, lead to no call.
  for (const auto& c : std::vector<Case>{
           {"flingoSelection#10.0.0.2#left", {"select 10.0.0.2 left"}},
           // A screen the page names that discovery did not find is never selected.
           {"flingoSelection#192.0.2.7#left", {}},
           {"flingo#image#http://a/b.png##", {"send image {\"url\":\"http://a/b.png\"}"}},
           {"flingo#image#http://a/b.png#aGVsbG8=#", {"image hello"}},
           {"flingo#video##aGVsbG8=#", {"video hello"}},
           {"flingo#video#http://a/v.mp4##", {"send video {\"url\":\"http://a/v.mp4\"}"}},
           {"flingo#document#http://a/d.pdf#aGVsbG8=#", {"send document {\"url\":\"http://a/d.pdf\"}"}},
           {"flingo#website###", {"send website {\"url\":\"\"}"}},
           {"flingo#mystery#http://a/##", {"send website {\"url\":\"http://a/\"}"}},
           {"flingo#mystery#http://a/##10.0.0.2", {"simple 10.0.0.2 website http://a/ -"}},
           {"flingo#image#http://a/b.png#aGVsbG8=#10.0.0.2", {"simple 10.0.0.2 image http://a/b.png hello"}},
           // A peer named by the page gets the kind the page names; the selected screen a web page.
           {"flingo#camera#http://a/##10.0.0.2", {"simple 10.0.0.2 camera http://a/ -"}},
           {"flingo#line##aGVsbG8=#10.0.0.2", {"simple 10.0.0.2 line - hello"}},
           {"flingo#Camera#http://a/##10.0.0.2", {"simple 10.0.0.2 website http://a/ -"}},
           {"flingo#camera#http://a/##", {"send website {\"url\":\"http://a/\"}"}},
           {"flingo#line#http://a/#aGVsbG8=#", {"send website {\"url\":\"http://a/\"}"}},
           {"flingo#image#http://a/b.png##192.0.2.7", {}},
           {"flingo#image#http://a/b.png#", {}},
           {"flingo#image#http://a/b.png###x", {}},
           {"clearFlingo#", {"clear selected forced"}},
           {"clearFlingo#10.0.0.2", {"clear 10.0.0.2 forced"}},
           {"clearFlingo#192.0.2.7", {}},
           {"clearFlingo", {}},
       }) {
    // One recorder serves every row, so the calls of the row before must go first.
    flingo->calls.clear();
    m->delegate()->handleMessage(parsePageMessage(c.body));
    EXPECT_EQ(flingo->calls, c.calls) << c.body;
  }
}

TEST_F(WebDelegate, NextMovesTheShowOnWithItsTrigger) {
  auto m = web("http://127.0.0.1:9/");
  // The false marks the step as not made by hand; the trigger checked next is set as soon as
  // handleMessage returns.
  m->delegate()->handleMessage(parsePageMessage("next#false"));
  EXPECT_EQ(control_->current().state().trigger.kind, TriggerKind::WEBSITE_NEXT);
  // Without a main slide nothing more happens, and nothing breaks.
  timers_.runDue();
}

TEST_F(WebDelegate, LoginChallengesAreAnsweredForTheConfiguredOriginOnly) {
  // The address has no scheme, so https is put in front, and that makes https with port 8443 the
  // configured origin.
  auto m = web("127.0.0.1:8443/login", "ann", "it's secret");
  ASSERT_EQ(m->pageUrl(), QUrl("https://127.0.0.1:8443/login"));
  WebViewDelegate& d = *m->delegate();
  // Another port, another scheme and a true second argument are each refused. These refusals don't
  // use up attempts, since the loop below still gets its full number of answers.
  EXPECT_TRUE(d.credentialsFor(QUrl("https://127.0.0.1:8444/login"), false).isEmpty());
  EXPECT_TRUE(d.credentialsFor(QUrl("http://127.0.0.1:8443/login"), false).isEmpty());
  EXPECT_TRUE(d.credentialsFor(QUrl("https://127.0.0.1:8443/"), true).isEmpty());
  for (int attempt = 0; attempt < WebViewDelegate::kMaximumLoginAttempts; ++attempt)
    EXPECT_EQ(d.credentialsFor(QUrl("https://127.0.0.1:8443/other"), false), (QStringList{"ann", "it's secret"}));
  // The answer goes by origin and not by path, so /other was served until the attempts ran out.
  EXPECT_TRUE(d.credentialsFor(QUrl("https://127.0.0.1:8443/other"), false).isEmpty());
  // A new load starts counting again.
  m->loadWebsite();
  EXPECT_EQ(d.credentialsFor(QUrl("https://127.0.0.1:8443/"), false).size(), 2);
  // Without a password nothing is answered, nor filled in.
  auto half = web("https://127.0.0.1:8443/", "ann", std::string());
  // An empty password counts as none, although a user is set.
  EXPECT_TRUE(half->delegate()->credentialsFor(QUrl("https://127.0.0.1:8443/"), false).isEmpty());
  for (const auto& s : half->pageScripts()) EXPECT_NE(s.name, "autofill");
}

TEST_F(WebDelegate, PageScriptsComeInTheirOrder) {
  auto m = web("https://127.0.0.1:8443/", "ann", "pw");
  std::vector<std::string> names;
  for (const auto& s : m->pageScripts()) names.push_back(s.name.toStdString());
  // The autofill script is in the list because this page has both a user and a password.
  EXPECT_EQ(names, (std::vector<std::string>{"bridge", "autofill", "main", "print", "Listeners"}));
  for (const auto& s : m->pageScripts()) {
    // Compares two conditions at once: print must run at the document's end and every other script
    // must not.
    EXPECT_EQ(s.atDocumentEnd, s.name == "print") << s.name.toStdString();
    // The bridge to the player's handlers is in main frames only.
    EXPECT_EQ(s.allFrames, s.name != "bridge") << s.name.toStdString();
  }
}

TEST_F(WebDelegate, MissingOrBrokenAddressesLoadNothing) {
  // This element never had an address set, unlike the next one, whose text can't be parsed: it has
  // a space in the host and a port above 65535.
  auto none = make<WebViewModel>(testing::element("web", ComponentType::website));
  EXPECT_TRUE(none->pageUrl().isEmpty());
  auto broken = web("exa mple.com:99999/x");
  EXPECT_TRUE(broken->pageUrl().isEmpty());
}

TEST(WebNavigationRules, OnlyWebAddressesOutsideThePlayerApi) {
  struct Case {
    const char* url;
    bool allowed;
  };
  for (const auto& c :
       {Case{"https://example.com/", true}, Case{"http://127.0.0.1:8080/", true}, Case{"about:blank", true},
        Case{"data:text/html,hi", true}, Case{"blob:https://example.com/1234", true}, Case{"file:///etc/passwd", false},
        Case{"tel:+4912345", false}, Case{"mailto:a@example.com", false}, Case{"javascript:alert(1)", false},
        Case{"ftp://example.com/", false}, Case{"chrome://settings", false},
        Case{"http://127.0.0.1:8005/control", false}, Case{"http://localhost:8005/", false},
        Case{"http://[::1]:8005/", false}, Case{"http://0.0.0.0:8005/", false}, Case{"http://127.0.0.2:8005/", false},
        Case{"http://192.0.2.1:8005/", true}, Case{"about:config", false}}) {
    EXPECT_EQ(isAllowedNavigation(QUrl(QString::fromLatin1(c.url))), c.allowed) << c.url;
  }
  // Equal because host case is ignored and 443 is the default port of https.
  EXPECT_TRUE(sameOrigin(QUrl("https://Example.com/a"), QUrl("https://example.com:443/b")));
  EXPECT_FALSE(sameOrigin(QUrl("https://example.com/"), QUrl("http://example.com/")));
  // An address without a host has no origin to share, so it doesn't even match itself.
  EXPECT_FALSE(sameOrigin(QUrl("about:blank"), QUrl("about:blank")));
  EXPECT_EQ(originOf(QUrl("http://127.0.0.1:8080/x?y")), "http://127.0.0.1:8080");
  // The default port is dropped from the text, while 8080 above is kept.
  EXPECT_EQ(originOf(QUrl("https://example.com:443/")), "https://example.com");
}

}  // namespace
}  // namespace oblanto
