/*
 * Checks how the player finds its serial, device id and server addresses, using a temporary folder
 * in place of the system root and another as the player's home. Tests write machine files or a
 * managed configuration and then call the lookups, which read them afresh, so one test can change
 * a file between two calls. Managed values take precedence over machine files when they are
 * usable, and unusable ones fall through to the next source. Some results are also kept in
 * settings, which the tests read or set directly.
 */
#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "base/logging/log.h"
#include "base/logging/logging_setup.h"
#include "base/settings/settings.h"
#include "core/identity/management_identity.h"
#include "core/identity/serial_number.h"
#include "core/identity/serial_validation.h"
#include "core/identity/server_host.h"
#include "platform/identity/platform_identity.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

// The temporary folders are declared before the members that use their paths, since initialisation
// follows declaration order.
class IdentityTest : public ::testing::Test {
 protected:
  testing::TempDir home;
  testing::TempDir root;  // stands for "/"
  testing::ScopedEnv envHome{"OBLANTO_HOME", home.path().string()};
  testing::ScopedEnv envManaged{"OBLANTO_MANAGED_CONFIG", (home.path() / "managed.json").string()};
  LinuxPlatformIdentity platform{root.path()};

  // Takes a path relative to the substitute root, without a leading slash: an absolute right-hand
  // side would replace the root in the join and write to the real system.
  void put(const std::string& relative, const std::string& text) const {
    const auto path = root.path() / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  // Replaces the whole configuration, so keys from an earlier call are gone. The mode is set
  // explicitly because it decides whether the file is accepted.
  void manage(const std::string& json, mode_t mode = 0644) const {
    const auto path = home.path() / "managed.json";
    std::ofstream(path) << json;
    chmod(path.c_str(), mode);
  }
};

constexpr const char* kDmi = "sys/class/dmi/id/product_serial";
constexpr const char* kTree = "sys/firmware/devicetree/base/serial-number";
constexpr const char* kMachineId = "etc/machine-id";

TEST_F(IdentityTest, SerialComesFromTheFirstUsableMachineSource) {
  struct Case {
    std::string name;
    std::vector<std::pair<const char*, std::string>> files;
    std::string serial;
  };
  // The order tried is DMI, device tree, then machine id. The device tree text is built with an
  // explicit length of 17, 16 characters plus the terminating NUL, which must not end up in the
  // serial. Text holding a control character or a parent path is passed over just like a vendor
  // placeholder.
  const std::vector<Case> cases = {
      {"dmi, trimmed", {{kDmi, "  C02XK1ABC \n"}, {kMachineId, "0123abcd0123abcd0123abcd0123abcd\n"}}, "C02XK1ABC"},
      {"vendor placeholder", {{kDmi, "To Be Filled By O.E.M.\n"}, {kMachineId, "4f1c\n"}}, "4f1c"},
      {"default string", {{kDmi, "Default string"}, {kTree, std::string("100000001a2b3c4d\0", 17)}}, "100000001a2b3c4d"},
      {"zero", {{kDmi, "0\n"}, {kMachineId, "abc\n"}}, "abc"},
      {"unsafe", {{kDmi, "../../etc\n"}, {kMachineId, "m1\n"}}, "m1"},
      {"control characters", {{kDmi, "AB\x1b" "CD"}, {kMachineId, "m2"}}, "m2"},
      {"nothing usable", {{kDmi, "System Serial Number"}}, ""},
      {"nothing at all", {}, ""},
  };
  for (const auto& c : cases) {
    // Both trees are cleared so that a source left by the previous case cannot answer for this
    // one.
    std::filesystem::remove_all(root.path() / "sys");
    std::filesystem::remove_all(root.path() / "etc");
    for (const auto& [file, text] : c.files) put(file, text);
    EXPECT_EQ(getSerialNumber(platform), c.serial) << c.name;
    // The empty result is stored as well, so a serial from an earlier case does not linger in the
    // settings.
    EXPECT_EQ(settings::playerSerial.get(), c.serial) << c.name << ": stored on every call";
  }
}

TEST_F(IdentityTest, ManagedSerialWinsWhenItIsASafeText) {
  // A usable hardware serial is in place throughout, so each refused managed value shows up as
  // "HW-1" and not as an empty text.
  put(kDmi, "HW-1\n");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"MDMSerial": " MDM-42 "})", " MDM-42 "},  // used as given
      {R"({"MDMSerial": 42})", "HW-1"},              // not a text
      {R"({"MDMSerial": "a/b"})", "HW-1"},           // unsafe
      {R"({"MDMSerial": )", "HW-1"},                  // broken file
      {R"({})", "HW-1"},
  };
  for (const auto& [json, serial] : cases) {
    manage(json);
    EXPECT_EQ(getSerialNumber(platform), serial) << json;
  }
  // The same kind of value is accepted above with mode 0644, so only the write permission for
  // others makes the difference here.
  manage(R"({"MDMSerial": "MDM-42"})", 0666);
  EXPECT_EQ(getSerialNumber(platform), "HW-1") << "a file anyone may write names no identity";
}

// The crash reporter asks for the serial before logging runs; the line still reaches the file.
TEST_F(IdentityTest, TheManagedSerialIsLoggedAsTheIdentityOnceLoggingRuns) {
  manage(R"({"MDMSerial": "MDM-77"})");
  // This call happens before logging is configured, so nothing may be marked as logged yet: the
  // line would otherwise be missing from the file.
  EXPECT_EQ(getSerialNumber(platform), "MDM-77");
  std::ostringstream console;
  LoggingOptions options;
  options.folder = home.path() / "logs";
  options.console = std::make_shared<spdlog::sinks::ostream_sink_mt>(console);
  options.advancedLogging = true;
  configureLogging(options);
  EXPECT_EQ(getSerialNumber(platform), "MDM-77");
  EXPECT_EQ(getSerialNumber(platform), "MDM-77");
  log::flush();
  // The path is fetched while logging still runs, and the file is read after shutdown.
  const auto file = currentLogFile();
  shutdownLogging();
  std::ifstream in(file);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto first = written.find("Player serial number: MDM-77");
  EXPECT_NE(first, std::string::npos) << written;
  // Searching from one past the first hit finds a second line if there is one. Two calls were made
  // after logging started, so a missing once-only guard would show here.
  EXPECT_EQ(written.find("Player serial number:", first + 1), std::string::npos) << "logged once: " << written;
  EXPECT_NE(console.str().find("Player serial number: MDM-77"), std::string::npos) << console.str();
}

TEST(SerialValidation, PlaceholdersAndUnsafeTexts) {
  // Matching ignores case, and repeated filler such as all zeros counts even when split by dashes.
  // The second list guards the other side: "10" contains a zero but is a real value.
  for (const char* text : {"To Be Filled By O.E.M.", "to be filled by o.e.m.", "Default string", "0", "00000000",
                           "System Serial Number", "Not Specified", "None", "N/A", "xxxxxxxx", "0123456789",
                           "00000000-0000-0000-0000-000000000000"}) {
    EXPECT_TRUE(isPlaceholderSerial(text)) << text;
  }
  for (const char* text : {"C02XK1ABC", "PF2ABCDE", "100000001a2b3c4d", "10", "4c4c4544-0031"}) {
    EXPECT_FALSE(isPlaceholderSerial(text)) << text;
  }
  // Separators, control characters and two dots in a row are refused even inside a word, as in
  // "x..y", while a single dot or a space is allowed.
  for (const char* text : {"a/b", "a\\b", "..", "x..y", "a\nb", "a\x7f"}) EXPECT_FALSE(isSafeSerial(text)) << text;
  for (const char* text : {"C02XK1ABC", "a.b", "MDM-42", "with space"}) EXPECT_TRUE(isSafeSerial(text)) << text;
}

TEST_F(IdentityTest, ServerHostGetsASchemeWhenItHasNone) {
  // A scheme is recognised without regard to case and kept as written. "httpgw.example.net" merely
  // begins with the letters http, so testing for that prefix alone would leave it without a
  // scheme. A trailing slash is not removed.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"example.net", "https://example.net"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"https://example.net/", "https://example.net/"},
      {"HTTPS://Example.net", "HTTPS://Example.net"},
      {"httpgw.example.net", "https://httpgw.example.net"},
  };
  for (const auto& [stored, url] : cases) {
    settings::serverHost.set(stored);
    EXPECT_EQ(getServerHost(), url) << stored;
  }
  settings::serverHost.set(std::nullopt);
  EXPECT_EQ(getServerHost(), defaultServerHost());
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(std::string(defaultServerHost()).rfind("https://", 0), 0u);
  EXPECT_NE(std::string(defaultServerHost()).back(), '/');
}

TEST_F(IdentityTest, DeviceIdAndManagementHost) {
  EXPECT_EQ(getDeviceId(platform), std::nullopt);
  EXPECT_EQ(getManagementHost(), "");
  put(kMachineId, "0123abcd0123abcd0123abcd0123abcd\n");
  // The 32 hex digits of the machine id are upper-cased and grouped 8-4-4-4-12 to look like a
  // UUID. It serves as a fallback: once the product UUID exists below, that one wins, and a
  // managed id wins over both.
  EXPECT_EQ(getDeviceId(platform), "0123ABCD-0123-ABCD-0123-ABCD0123ABCD");
  put("sys/class/dmi/id/product_uuid", "4C4C4544-0031-3510-8052-B3C04F4B3732\n");
  EXPECT_EQ(getDeviceId(platform), "4C4C4544-0031-3510-8052-B3C04F4B3732");
  manage(R"({"MDMUDID": "UDID-1", "MDMHost": "mdm.example.net"})");
  EXPECT_EQ(getDeviceId(platform), "UDID-1");
  EXPECT_EQ(getManagementHost(), "mdm.example.net");
  // A value of the wrong type counts as absent and gives an empty host.
  manage(R"({"MDMHost": 5})");
  EXPECT_EQ(getManagementHost(), "");
}

TEST_F(IdentityTest, ManagedStartWithoutContent) {
  // Only the number 1 and the boolean true switch it on; 2 and the text "1" do not.
  const std::vector<std::pair<std::string, bool>> cases = {
      {R"({"startWithoutContent": 1})", true}, {R"({"startWithoutContent": true})", true},
      {R"({"startWithoutContent": 2})", false}, {R"({"startWithoutContent": "1"})", false}, {R"({})", false}};
  for (const auto& [json, expected] : cases) {
    manage(json);
    EXPECT_EQ(settings::managedConfiguration.startWithoutContent(), expected) << json;
    EXPECT_EQ(settings::startWithoutContentSource(), expected ? std::optional<std::string>("mdm") : std::nullopt);
  }
  // The last case left an empty managed configuration, so the local setting is now the only source
  // that can be reported.
  settings::startWithoutContent.set(true);
  EXPECT_EQ(settings::startWithoutContentSource(), "local");
}

}  // namespace
}  // namespace oblanto
