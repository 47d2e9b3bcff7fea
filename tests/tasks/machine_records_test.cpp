/*
 * Checks the code that turns outside text into typed records, or refuses it: RFID settings from
 * JSON, the VPN's systemd unit, OpenVPN configurations and the screen arrangement's property list.
 * The functions get their input as plain values, and the OpenVPN check reads files through a
 * callback, so a test can play a whole folder from a map. Only the arrangement's round trip leaves
 * the process, where python3 reads the written file as a second opinion.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <map>

#include "support/temp_dir.h"
#include "tasks/model/openvpn_config_check.h"
#include "tasks/model/screen_arrangement.h"
#include "tasks/model/settings_answer_records.h"
#include "tasks/model/task_json_reader.h"
#include "tasks/model/vpn_unit.h"

namespace oblanto {
namespace {

using nlohmann::json;

// Each member decodes to an optional, and a key the record does not know, such as "other", is
// passed over.
TEST(RFIDConfiguration, MissingAndNullMembersLeaveTheirSettingsAndWrongTypesFail) {
  const auto full = RFIDConfiguration::decode(json::parse(
      R"({"rfid_active":true,"serial_port":"/dev/ttyUSB0","reader_range":80,"tag_timeout":5,"enable_buzzer":false,"call_url":"http://x/{code}","other":1})"));
  EXPECT_EQ(full.rfidActive, true);
  EXPECT_EQ(full.serialPort, "/dev/ttyUSB0");
  EXPECT_EQ(full.readerRange, 80);
  EXPECT_EQ(full.tagTimeout, 5);
  EXPECT_EQ(full.enableBuzzer, false);
  EXPECT_EQ(full.callURL, "http://x/{code}");

  const auto empty = RFIDConfiguration::decode(json::parse(R"({"rfid_active":null})"));
  // The optionals are tested for presence, not value: a stored enableBuzzer of false would fail
  // here too.
  EXPECT_FALSE(empty.rfidActive || empty.serialPort || empty.readerRange || empty.tagTimeout || empty.enableBuzzer ||
               empty.callURL);

  // Nothing is converted: the text "80" is no number and 1 is no boolean. The last two rows show
  // that the whole value has to be an object.
  for (const char* wrong : {R"({"reader_range":"80"})", R"({"rfid_active":1})", R"([])", R"("x")"})
    EXPECT_THROW(RFIDConfiguration::decode(json::parse(wrong)), TaskDecodingError) << wrong;
}

TEST(VpnUnit, RootsFoldersAloneAndOddFoldersNoUnit) {
  const auto unit = renderVpnUnit();
  ASSERT_TRUE(unit);
  // The defaults are compared with the paths spelled out, so changing either folder in the code
  // shows up here.
  EXPECT_EQ(unit, renderVpnUnit(VpnUnitPaths{"/etc/oblanto/vpn", "/var/log/oblanto"}));
  EXPECT_NE(unit->find("\nWorkingDirectory=/etc/oblanto/vpn\n"), std::string::npos);
  // The options after --config win over the configuration's own.
  EXPECT_NE(unit->find("\nExecStart=/usr/sbin/openvpn --config oblanto.ovpn --script-security 1 --user nobody "
                       "--group nogroup\n"),
            std::string::npos);
  EXPECT_NE(unit->find("\nStandardOutput=append:/var/log/oblanto/oblanto_vpn.out\n"), std::string::npos);
  EXPECT_NE(unit->find("\nStandardError=append:/var/log/oblanto/oblanto_vpn.err\n"), std::string::npos);
  EXPECT_NE(unit->find("\nRestart=always\n"), std::string::npos);

  // Each pair has one odd folder and one plain one, so a single rule decides: a blank, a relative
  // path, "..", systemd's % specifier, a line break that would add a directive, a semicolon, a
  // slash at the end and an empty part.
  for (auto odd : {VpnUnitPaths{"/a b/vpn", "/o"}, VpnUnitPaths{"vpn", "/o"}, VpnUnitPaths{"/a/../etc", "/o"},
                   VpnUnitPaths{"/a/%h", "/o"}, VpnUnitPaths{"/a\nExecStartPre=/x", "/o"}, VpnUnitPaths{"/a", "/o;x"},
                   VpnUnitPaths{"/a", "/o/"}, VpnUnitPaths{"/a", "/o//p"}})
    EXPECT_FALSE(renderVpnUnit(odd)) << odd.configurationFolder << " " << odd.outputFolder;
}

// The check of one configuration text, with no other file at hand.
OpenVpnConfigCheck checkText(const std::string& text) {
  // The reader knows client.ovpn alone and answers std::nullopt for any other path, which the
  // check takes as a file that is not there.
  return checkOpenVpnConfiguration("client.ovpn", [&](const std::string& path) -> std::optional<std::string> {
    if (path == "client.ovpn") return text;
    return std::nullopt;
  });
}

TEST(OpenVpnConfigurationCheck, DirectivesThatRunCodeOrWriteAsRootAreRefused) {
  // Holds three harmless look-alikes: "up" behind #, "plugin" behind a semicolon, and an "up" line
  // inside <ca>, which is certificate data. A check that only searched for words would refuse this
  // tunnel.
  const std::string tunnel =
      "client\ndev tun\nproto udp\nremote 10.0.0.1 1194\n# up /bin/evil\n; plugin x.so\n"
      "<ca>\n-----BEGIN CERTIFICATE-----\nup /not/a/directive\n-----END CERTIFICATE-----\n</ca>\nverb 3\n";
  EXPECT_EQ(checkText(tunnel).refusal, std::nullopt);
  EXPECT_EQ(checkText("").refusal, std::nullopt);
  // Each one stands alone after a harmless "client" line, so the refusal can only come from it.
  // Leading blanks, leading dashes and capitals must not hide a directive.
  for (const char* directive : {"up /tmp/x.sh",
                                "  down /tmp/x",
                                "plugin /tmp/evil.so",
                                "route-up x",
                                "script-security 2",
                                "--up x",
                                "UP x",
                                "client-connect x",
                                "tls-verify x",
                                "auth-user-pass-verify x via-env",
                                "learn-address x",
                                "ipchange x",
                                "config /etc/other.conf",
                                "log /etc/passwd",
                                "status /etc/shadow",
                                "writepid /etc/x",
                                "cd /",
                                "chroot /",
                                "user root",
                                "group root",
                                "management 0.0.0.0 7505",
                                "setenv PATH /tmp",
                                "iproute /tmp/ip"}) {
    const auto refused = checkText(std::string("client\n") + directive + "\n").refusal;
    EXPECT_TRUE(refused) << directive;
  }
  // Without its end tag there is no telling where the data stops and directives begin again.
  EXPECT_TRUE(checkText("client\n<ca>\nnever closed\n").refusal);
}

// Files named by directives, includes followed: the files to copy, refusals for any path that
// leaves the folder, includes that are not there yet.
TEST(OpenVpnConfigurationCheck, NamedFilesStayInTheFolderAndIncludesAreCheckedToo) {
  // client.ovpn includes more.conf, which in turn names deeper.conf, left out of the map on
  // purpose. loop.conf includes itself.
  const std::map<std::string, std::string> folder = {
      {"client.ovpn", "client\nca keys/ca.crt\ncert c.crt\nkey c.key\ntls-auth ta.key 1\nauth-user-pass\n"
                      "http-proxy p.test 3128 auto\nsocks-proxy s.test 1080 socks.pass\nconfig more.conf\n"},
      {"more.conf", "remote 10.0.0.2 1194\nconfig deeper.conf\nca keys/ca.crt\n"},
      {"loop.conf", "config loop.conf\n"}};
  const auto read = [&](const std::string& path) -> std::optional<std::string> {
    const auto it = folder.find(path);
    if (it == folder.end()) return std::nullopt;
    return it->second;
  };
  const auto check = checkOpenVpnConfiguration("client.ovpn", read);
  EXPECT_EQ(check.refusal, std::nullopt);
  // The order is that of first mention, with includes followed on the way. keys/ca.crt is named in
  // both files but listed once, and neither the bare auth-user-pass nor the proxy's "auto" names a
  // file.
  EXPECT_EQ(check.files, (std::vector<std::string>{"keys/ca.crt", "c.crt", "c.key", "ta.key", "socks.pass", "more.conf",
                                                   "deeper.conf"}));
  // An absent include is listed both among the files and as missing, and is no refusal in itself.
  EXPECT_EQ(check.missing, (std::vector<std::string>{"deeper.conf"}));
  // A file that includes itself must end in a refusal rather than being followed forever.
  EXPECT_TRUE(checkOpenVpnConfiguration("loop.conf", read).refusal);

  // A path is refused even where it would resolve inside the folder, as "./c.crt" does. The rest
  // cover a path that looks like an option, a file name in a later argument, as with http-proxy,
  // one argument too many, and a missing name.
  for (const char* named :
       {"ca /etc/ssl/ca.crt", "ca ../ca.crt", "ca keys/../../ca.crt", "cert ./c.crt", "key -k", "tls-auth [inline] 1",
        "secret a//b", "ca \"a b\"", "http-proxy p 1 /etc/shadow", "crl-verify crl dir", "ca"}) {
    const auto refused = checkText(std::string("client\n") + named + "\n").refusal;
    EXPECT_TRUE(refused) << named;
  }
  for (const char* path : {"ca.crt", "keys/ca.crt", "a-b_c.1/d"}) EXPECT_TRUE(plainOpenVpnPath(path)) << path;
  // An empty path, a dot part anywhere, a leading dash and 201 characters are each enough to fail.
  for (const std::string& path :
       std::vector<std::string>{"", "/ca", "a/", "a//b", ".", "..", "a/./b", "-x", "a b", std::string(201, 'a')})
    EXPECT_FALSE(plainOpenVpnPath(path)) << path;
}

TEST(ScreenArrangement, WrittenFilesReadBackAndPythonReadsThem) {
  ScreenArrangement arrangement;
  arrangement.displayCount = 2;
  arrangement.entries["0#DUMMY0#"] = {0, 0, 1920, 1080, 0, 1920, 1080, 60};
  // The fractions -12.5 and 75.02 and the blank in the key are there to show that writing and
  // reading lose nothing.
  arrangement.entries["1a2b#Office 24#"] = {1920, -12.5, 1280, 1024, 90, 1280, 1024, 75.02};
  arrangement.mirror = {{"0#DUMMY0#", "none"}, {"1a2b#Office 24#", "none"}};
  const std::string xml = encodeScreenArrangement(arrangement);
  const auto back = decodeScreenArrangement(xml);
  ASSERT_TRUE(std::holds_alternative<ScreenArrangement>(back));
  EXPECT_EQ(std::get<ScreenArrangement>(back), arrangement);

  testing::TempDir dir;
  // The unnamed stream closes at the end of this statement, so the file is complete before python3
  // opens it.
  std::ofstream(dir / "ScreenArrangement.plist") << xml;
  // The program sits in the shell's double quotes, so its Python text uses single quotes only. A
  // failed assert ends python3 with a non-zero status, which std::system passes on.
  const std::string check = "python3 -c \"import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb')); "
                            "assert d['About']=='ScreenArrangement'; assert d['DisplayCount']==2; "
                            "assert d['1a2b#Office 24#'][1]==-12.5 and d['1a2b#Office 24#'][2]==1280; "
                            "assert d['Mirror']['0#DUMMY0#']=='none'\" '" +
                            (dir / "ScreenArrangement.plist").string() + "'";
  EXPECT_EQ(std::system(check.c_str()), 0);
}

TEST(ScreenArrangement, FilesOfAnotherKindAndShortEntries) {
  // Text that is no property list at all gives the same error as an empty one. A readable list
  // whose About is absent or different gives invalidFile instead, as the next cases show.
  EXPECT_EQ(std::get<ArrangementReadError>(decodeScreenArrangement("")), ArrangementReadError::couldNotFindFile);
  EXPECT_EQ(std::get<ArrangementReadError>(decodeScreenArrangement("not a plist")),
            ArrangementReadError::couldNotFindFile);
  // Leaves <dict> and <plist> open; each case adds its keys and closes both.
  const std::string head = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)";
  EXPECT_EQ(std::get<ArrangementReadError>(
                decodeScreenArrangement(head + "<key>DisplayCount</key><integer>1</integer></dict></plist>")),
            ArrangementReadError::invalidFile);
  EXPECT_EQ(std::get<ArrangementReadError>(
                decodeScreenArrangement(head + "<key>About</key><string>Other</string></dict></plist>")),
            ArrangementReadError::invalidFile);
  // 0#A# has two numbers instead of eight. 0#B# has eight items, but the last is the text "60".
  // The mirror's value is a number where a text belongs. None of this makes the file as a whole
  // invalid.
  const auto shortEntry = decodeScreenArrangement(
      head + "<key>About</key><string>ScreenArrangement</string><key>0#A#</key><array><real>1</real><real>2</real>"
             "</array><key>0#B#</key><array><integer>0</integer><integer>0</integer><integer>800</integer>"
             "<integer>600</integer><real>0</real><integer>800</integer><integer>600</integer><string>60</string>"
             "</array><key>Mirror</key><dict><key>0#A#</key><integer>3</integer></dict></dict></plist>");
  // std::get throws on the wrong alternative, so the test stops here if an error came back.
  ASSERT_TRUE(std::holds_alternative<ScreenArrangement>(shortEntry));
  // Short of eight numbers, or with a text among them: the display counts as not stored.
  EXPECT_TRUE(std::get<ScreenArrangement>(shortEntry).entries.empty());
  EXPECT_TRUE(std::get<ScreenArrangement>(shortEntry).mirror.empty());
}

}  // namespace
}  // namespace oblanto
