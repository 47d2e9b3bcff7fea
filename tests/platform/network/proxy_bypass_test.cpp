#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "platform/network/application_proxy.h"
#include "support/turkish_locale.h"

namespace oblanto {
namespace {

// Host names and bypass patterns match without regard to ASCII case, whatever the process
// locale: under a Turkish one the C library keeps 'I' as it is.
TEST(ProxyBypass, HostsMatchInAnyCaseUnderATurkishLocale) {
  testing::ScopedTurkishLocale turkish;
  ASSERT_TRUE(turkish.active()) << "the Turkish locale could not be made";
  ASSERT_EQ(std::tolower('I'), 'I') << "the locale's case rules are not in force";
  const struct {
    std::vector<std::string> bypass;
    std::string host;
    bool bypasses;
  } cases[] = {
      {{"INTRANET.shop"}, "intranet.shop", true},
      {{"intranet.shop"}, "Intranet.SHOP", true},
      {{"*.Internal.example"}, "cams.INTERNAL.example", true},
      {{".internal.example"}, "INTERNAL.example", true},
      {{"prInter-*.lan"}, "PRINTER-2.LAN", true},
      {{"intranet.shop"}, "internet.shop", false},
      {{"*.internal.example"}, "internal.example.com", false},
      {{}, "intranet.shop", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ApplicationProxy::bypasses(c.bypass, c.host), c.bypasses)
        << (c.bypass.empty() ? std::string() : c.bypass.front()) << " " << c.host;
  }
}

}  // namespace
}  // namespace oblanto
