/*
 * Runs chains of main-frame navigations through an OriginTrust and checks which origins it trusts
 * afterwards. A table feeds one parameterised test, in which start names the configured origin,
 * the first navigation goes there and each step is a further navigation or the end of the load. A
 * plain test adds return values, the reached origin and a second start on the same object. The
 * last test checks on its own how a host is cut to its registrable domain.
 */
#include "media/web/model/origin_trust.h"

#include <gtest/gtest.h>

#include <vector>

#include "media/web/model/registrable_domain.h"

namespace oblanto {
namespace {

// "https://host:443"
WebOrigin origin(const std::string& text) {
  const auto scheme = text.find("://");
  const auto colon = text.rfind(':');
  return {text.substr(0, scheme), text.substr(scheme + 3, colon - scheme - 3), std::stoi(text.substr(colon + 1))};
}

struct Step {
  std::string to;  // "" ends the load where the page is
  // True by default, so a step written as a lone address is a redirect; a followed link must say
  // false.
  bool redirect = true;
};

struct TrustCase {
  const char* name;
  std::string configured;
  std::vector<Step> steps;
  std::vector<std::string> trusted;  // beside the configured origin
  std::vector<std::string> untrusted;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as raw bytes.
void PrintTo(const TrustCase& c, std::ostream* os) { *os << c.name; }

class OriginTrustChain : public ::testing::TestWithParam<TrustCase> {};

TEST_P(OriginTrustChain, TrustsWhereTheFirstNavigationEndsOnTheSite) {
  const TrustCase& c = GetParam();
  OriginTrust trust;
  trust.start(origin(c.configured));
  // The first navigation is the configured address's own.
  trust.mainFrameNavigation(origin(c.configured), false);
  // A step that ends the load has no address of its own, so the last one navigated to is kept for
  // it.
  std::string last = c.configured;  // where the page is
  for (const Step& s : c.steps) {
    if (s.to.empty()) {
      trust.loadEnded(origin(last));
      continue;
    }
    trust.mainFrameNavigation(origin(s.to), s.redirect);
    last = s.to;
  }
  EXPECT_TRUE(trust.trusts(origin(c.configured)));
  for (const auto& t : c.trusted) EXPECT_TRUE(trust.trusts(origin(t))) << t;
  for (const auto& u : c.untrusted) EXPECT_FALSE(trust.trusts(origin(u))) << u;
}

INSTANTIATE_TEST_SUITE_P(
    Redirects, OriginTrustChain,
    ::testing::Values(
        TrustCase{"httpToHttps", "http://site.test:80", {{"https://site.test:443"}}, {"https://site.test:443"}, {}},
        TrustCase{"bareToWww",
                  "https://example.co.uk:443",
                  {{"https://www.example.co.uk:443"}, {""}},
                  {"https://www.example.co.uk:443"},
                  {"https://other.co.uk:443"}},
        TrustCase{"twoHopsTrustTheLast",
                  "http://example.com:80",
                  {{"https://example.com:443"}, {"https://www.example.com:443"}},
                  {"https://www.example.com:443"},
                  {"https://example.com:443"}},
        TrustCase{"anotherDomain", "https://a.example:443", {{"https://b.example:443"}}, {}, {"https://b.example:443"}},
        TrustCase{"leavesAndComesBack",
                  "https://a.example:443",
                  {{"https://sso.other.example:443"}, {"https://www.a.example:443"}},
                  {},
                  {"https://www.a.example:443", "https://sso.other.example:443"}},
        TrustCase{"sameSuffixAnotherOwner",
                  "https://mine.github.io:443",
                  {{"https://theirs.github.io:443"}},
                  {},
                  {"https://theirs.github.io:443"}},
        TrustCase{
            "neverDownToHttp", "https://site.test:443", {{"http://www.site.test:80"}}, {}, {"http://www.site.test:80"}},
        TrustCase{"notAfterTheLoad",
                  "https://site.test:443",
                  {{""}, {"https://www.site.test:443"}},
                  {},
                  {"https://www.site.test:443"}},
        TrustCase{"notAfterALink",
                  "https://site.test:443",
                  {{"https://site.test:443", false}, {"https://www.site.test:443"}},
                  {},
                  {"https://www.site.test:443"}},
        TrustCase{"anAddressOnlyItself",
                  "http://127.0.0.1:8080",
                  {{"http://127.0.0.1:9090"}},
                  {"http://127.0.0.1:9090"},
                  {"http://127.0.0.2:8080"}},
        TrustCase{
            "anotherAddress", "http://127.0.0.1:8080", {{"http://127.0.0.2:8080"}}, {}, {"http://127.0.0.2:8080"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OriginTrust, AChainThatStartsElsewhereOrAgainTrustsOnlyTheConfiguredSite) {
  OriginTrust trust;
  EXPECT_FALSE(trust.trusts(origin("https://site.test:443")));
  trust.start(origin("https://site.test:443"));
  // The first navigation misses the configured origin, so the redirect after it can't give www
  // trust, though it is on the same site.
  trust.mainFrameNavigation(origin("https://www.site.test:443"), false);
  trust.mainFrameNavigation(origin("https://www.site.test:443"), true);
  EXPECT_FALSE(trust.trusts(origin("https://www.site.test:443")));
  // The blank page of the last stop ends its load after the configured address started.
  trust.mainFrameNavigation(origin("https://site.test:443"), false);
  // Parsed as scheme about, an empty host and port 0: not the page the chain stands on, so the
  // chain stays open and the next redirect counts.
  trust.loadEnded(origin("about://:0"));
  EXPECT_TRUE(trust.mainFrameNavigation(origin("https://www.site.test:443"), true));
  trust.loadEnded(origin("https://www.site.test:443"));
  // The load has ended at www, so this hop changes nothing and www keeps its trust.
  EXPECT_FALSE(trust.mainFrameNavigation(origin("https://site.test:443"), true));
  EXPECT_TRUE(trust.trusts(origin("https://www.site.test:443")));

  trust.start(origin("https://site.test:443"));
  trust.mainFrameNavigation(origin("https://site.test:443"), false);
  EXPECT_TRUE(trust.mainFrameNavigation(origin("https://www.site.test:443"), true));
  EXPECT_EQ(trust.reached(), origin("https://www.site.test:443"));
  // Played again: the chain starts over.
  trust.start(origin("https://site.test:443"));
  EXPECT_FALSE(trust.trusts(origin("https://www.site.test:443")));
  EXPECT_EQ(trust.reached(), origin("https://site.test:443"));
  trust.mainFrameNavigation(origin("https://site.test:443"), false);
  trust.mainFrameNavigation(origin("https://www.site.test:443"), true);
  // Leaving the site takes back what a hop before gave.
  EXPECT_TRUE(trust.mainFrameNavigation(origin("https://elsewhere.test:443"), true));
  EXPECT_EQ(trust.reached(), std::nullopt);
  EXPECT_FALSE(trust.trusts(origin("https://www.site.test:443")));
}

// Hosts are lowercased and lose a trailing dot. A name that is itself a public suffix, such as
// co.uk, has no shorter domain and comes back whole, as do IP addresses and single labels.
TEST(RegistrableDomain, ByThePublicSuffixList) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"www.example.co.uk", "example.co.uk"},
      {"WWW.Example.COM.", "example.com"},
      {"Www.PIZZERIA.IT", "pizzeria.it"},
      {"a.b.mine.github.io", "mine.github.io"},
      {"localhost", "localhost"},
      {"co.uk", "co.uk"},
      {"127.0.0.1", "127.0.0.1"},
      {"[::1]", "[::1]"},
      {"www.site.test", "site.test"},
  };
  for (const auto& [host, domain] : cases) EXPECT_EQ(registrableDomain(host), domain) << host;
}

}  // namespace
}  // namespace oblanto
