// Our check of VPN configurations against openvpn's own reading of the same files: Debian's
// openvpn 2.6 runs each one (on no device, reaching nothing, ending after a second without a
// peer) and shows what it took of it. Whatever openvpn would run, load, write or change folder
// for is refused; what is accepted, openvpn takes as harmless too.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "support/temp_dir.h"
#include "tasks/model/openvpn_config_check.h"

namespace oblanto {
namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Row {
  const char* name;
  std::string config;
  bool refused;
  // What openvpn's run shows it took: a text of its output, "ran:<kind>" for the test's script
  // having run as that kind of script, "file:<name>" for a file it wrote.
  std::string shows;
  std::map<std::string, std::string> files = {};
};

// The script every row names: it notes that openvpn ran it, and as what.
constexpr const char* kMark = "#!/bin/sh\necho \"$script_type\" >> ran\n";
const std::string kIncludeWithUp = "script-security 2\nup ./mark\n";

TEST(OpenVpnReading, OurCheckRefusesWhatOpenvpnWouldActOn) {
  if (!fs::exists("/usr/sbin/openvpn")) GTEST_SKIP() << "no openvpn (scripts/install-deps installs it)";
  const std::string longComment = "# " + std::string(250, 'x') + "   up ./mark";
  const std::vector<Row> rows = {
      // Scripts, however the directive is quoted or spelled.
      {"quoted script level and up", "\"script-security\" 2\n'up' ./mark\n", true, "ran:up"},
      {"single-quoted level, quoted up", "'script-security' 2\n\"up\" ./mark\n", true, "ran:up"},
      {"dashes", "--script-security 2\n--up ./mark\n", true, "ran:up"},
      {"quoted dashes", "\"--script-security\" 2\n\"--up\" ./mark\n", true, "ran:up"},
      {"tabs and a carriage return", "script-security\t2\r\n\tup\t./mark\r\n", true, "ran:up"},
      {"byte-order mark", "\xEF\xBB\xBFscript-security 2\nup ./mark\n", true, "ran:up"},
      {"quote then path", "script-security 2\n\"up\"./mark\n", true, "ran:up"},
      {"comment after", "script-security 2\n  up ./mark # later\n", true, "ran:up"},
      {"a quoted path", "script-security 2\nup \"./mark\"\n", true, "ran:up"},
      {"down", "script-security 2\n'down' ./mark\n", true, "ran:down"},
      {"route-up", "script-security 2\nroute-up ./mark\n", true, "route_script = './mark'"},
      {"ipchange", "script-security 2\n\"ipchange\" ./mark\n", true, "ipchange = './mark'"},
      // Code loaded into root's openvpn.
      {"plugin", "plugin ./p.so\n", true, "PLUGIN_INIT"},
      {"quoted plugin", "'plugin' ./p.so\n", true, "PLUGIN_INIT"},
      {"dashed quoted plugin", "\"--plugin\" ./p.so\n", true, "PLUGIN_INIT"},
      // Another file read as configuration.
      {"include", "config inc.conf\n", true, "ran:up", {{"inc.conf", kIncludeWithUp}}},
      {"quoted include", "\"config\" 'inc.conf'\n", true, "ran:up", {{"inc.conf", kIncludeWithUp}}},
      // Files written and folders changed as root.
      {"cd", "cd sub\n", true, "cd_dir = 'sub'", {{"sub/.keep", ""}}},
      {"quoted cd", "\"cd\" sub\n", true, "cd_dir = 'sub'", {{"sub/.keep", ""}}},
      {"log", "log out.log\n", true, "file:out.log"},
      {"quoted log-append", "'log-append' out.log\n", true, "file:out.log"},
      {"status", "status st.txt\n", true, "status_file = 'st.txt'"},
      {"quoted status", "\"status\" st.txt 1\n", true, "status_file = 'st.txt'"},
      // Blocks: a <connection> is configuration, other blocks are data.
      {"up in a connection block", "<connection>\nremote 127.0.0.2 9\nup ./mark\n</connection>\n", true,
       "cannot be used in this context"},
      {"an inline up", "\"<up>\"\n./mark\n</up>\n", true, "not expected to be inline"},
      {"a quoted connection block", "\"<connection>\"\nremote 127.0.0.2 9\n</connection>\n", false,
       "remote = '127.0.0.2'"},
      {"directives inside a certificate", "tls-client\n<ca>\nup ./mark\n</ca>\n<cert>\nx\n</cert>\n<key>\nx\n</key>\n",
       false, "ca_file = '[INLINE]'"},
      {"an end tag after blanks", "tls-client\n<ca>\nx\n   </ca> rest\n<cert>\nx\n</cert>\n<key>\nx\n</key>\n", false,
       "cert_file = '[INLINE]'"},
      // Lines openvpn does not read as we would: refused, whatever openvpn then does.
      {"an end tag in other case", "<ca>\nx\n</CA>\nup ./mark\n", true, "Endtag </ca> missing"},
      {"a backslash before a letter", "u\\p ./mark\n", true, "Bad backslash"},
      {"an open quote", "\"up ./mark\n", true, "No closing quotation"},
      {"a long line", longComment + "\n", true, "Maximum option line length"},
      {"upper case", "UP ./mark\n", true, "Unrecognized option"},
      // Comments, and what openvpn takes as harmless.
      {"comments", "# up ./mark\n; plugin ./p.so\n\\#up ./mark\n  ;up ./mark\n", false, "up_script = '[UNDEF]'"},
      {"a harmless include",
       "config inc.conf\n",
       false,
       "remote = '127.0.0.3'",
       {{"inc.conf", "remote 127.0.0.3 9\n"}}},
      {"a tunnel", "dev tun\nproto udp\nverb 4\nnobind\npersist-tun\nuser nobody\ngroup nogroup\n", false,
       "link remote:"},
  };

  testing::TempDir dir;
  std::string script = "set +e\n";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto folder = dir / std::to_string(i);
    fs::create_directories(folder);
    std::ofstream(folder / "row.ovpn", std::ios::binary) << rows[i].config;
    std::ofstream(folder / "mark") << kMark;
    ::chmod((folder / "mark").c_str(), 0755);
    for (const auto& [name, text] : rows[i].files) {
      fs::create_directories((folder / name).parent_path());
      std::ofstream(folder / name, std::ios::binary) << text;
    }
    // The configuration first: what the command line adds after it wins, as in the unit.
    script += "(cd '" + folder.string() +
              "' && timeout 30 /usr/sbin/openvpn --config row.ovpn --dev null --ifconfig-noexec --verb 4 --nobind "
              "--remote 127.0.0.1 9 --ping-exit 1 > openvpn.out 2>&1 < /dev/null) &\n";
  }
  script += "wait\n";
  std::ofstream(dir / "run.sh") << script;
  ASSERT_EQ(std::system(("/bin/sh '" + (dir / "run.sh").string() + "'").c_str()), 0);

  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    const auto folder = dir / std::to_string(i);
    const std::string output = readText(folder / "openvpn.out");
    const std::string ran = readText(folder / "ran");
    if (row.shows.starts_with("ran:")) {
      EXPECT_NE(ran.find(row.shows.substr(4)), std::string::npos) << row.name << ": openvpn did not run it\n" << output;
    } else if (row.shows.starts_with("file:")) {
      EXPECT_TRUE(fs::exists(folder / row.shows.substr(5))) << row.name << ": openvpn wrote nothing\n" << output;
    } else {
      EXPECT_NE(output.find(row.shows), std::string::npos) << row.name << ": openvpn's reading differs\n" << output;
    }
    const auto check =
        checkOpenVpnConfiguration("row.ovpn", [&](const std::string& path) -> std::optional<std::string> {
          if (!fs::is_regular_file(folder / path)) return std::nullopt;
          return readText(folder / path);
        });
    EXPECT_EQ(check.refusal.has_value(), row.refused) << row.name << ": " << check.refusal.value_or("accepted");
    if (!row.refused) {
      EXPECT_TRUE(check.missing.empty()) << row.name;
      EXPECT_EQ(ran, "") << row.name << ": accepted, and openvpn ran a script";
    }
  }
}

}  // namespace
}  // namespace oblanto
