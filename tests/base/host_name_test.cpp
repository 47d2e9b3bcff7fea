/*
 * Runs one table of texts through both host checks, the one for a bare host or address and the one
 * that also takes a port, and then compares the exact wording of the refusals.
 */
#include "base/host_name.h"

#include <gtest/gtest.h>

namespace oblanto {
namespace {

struct HostCase {
  const char* text;
  bool host;      // refuseHostOrAddress lets it pass
  bool withPort;  // refuseHostAndPort lets it pass
};

TEST(HostName, OnlyHostsAddressesAndPortsPass) {
  const HostCase cases[] = {
      {"light-1", true, true},
      {"light.local", true, true},
      {"192.168.1.20", true, true},
      {"fe80::1", true, false},  // in a URL an IPv6 address stands in brackets
      {"[fe80::1]", false, true},
      {"[fe80::1]:8080", false, true},
      {"light.local:80", false, true},
      {"127.0.0.1:65535", false, true},
      {"127.0.0.1:65536", false, false},
      {"127.0.0.1:0", false, false},
      {"127.0.0.1:", false, false},
      {"light:http", false, false},
      {"", false, false},
      {"-light", false, false},
      {"light-", false, false},
      {"a..b", false, false},
      {"evil.example/x?", false, false},
      {"user@light", false, false},
      {"light#frag", false, false},
      {"light?x=1", false, false},
      {"light\nHost: evil", false, false},
      {"[fe80::1", false, false},
      {"[light.local]:80", false, false},
      {"[fe80::1]x", false, false},
  };
  for (const auto& c : cases) {
    // A refusal is an optional message, so an empty result means that the text passed.
    EXPECT_EQ(!refuseHostOrAddress(c.text).has_value(), c.host) << c.text;
    EXPECT_EQ(!refuseHostAndPort(c.text).has_value(), c.withPort) << c.text;
  }
  EXPECT_EQ(refuseHostAndPort("a/b"), "\"a/b\" is not a host name or address with an optional port");
  // One label of 64 characters is one over the DNS limit of 63. At 254 characters the whole name
  // is over its limit of 253 as well, and the message about the length wins.
  EXPECT_EQ(refuseHostOrAddress(std::string(64, 'a')),
            "\"" + std::string(64, 'a') + "\" is not a host name or address");
  EXPECT_EQ(refuseHostOrAddress(std::string(254, 'a')), "the host name is too long");
}

}  // namespace
}  // namespace oblanto
