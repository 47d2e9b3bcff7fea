/*
 * Runs the proxy script as a child process on a scratch root and compares what it leaves on disk
 * with exact expected text. Each call goes through `runScript`, which hands back the exit status
 * and the error output; the fixture supplies the root with a seeded environment file. Within a
 * test the root is shared, so the steps and cases of a table build on what the earlier ones wrote.
 * One test sets the script's verdicts against those of `refuseProxy` and `refuseProxyCredentials`,
 * and the last one works on a private `/etc` in a mount namespace instead of the scratch root.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>

#include <fstream>

#include "machine_test_rig.h"
#include "tasks/machine/machine_value_checks.h"

namespace oblanto {
namespace {

namespace fs = std::filesystem;
using testing::readText;

// Taken from the source tree by way of a compile-time definition, so it is the script of this
// checkout that runs and not an installed copy.
const fs::path kScript = fs::path(OBLANTO_SOURCE_DIR) / "packaging" / "scripts" / "updateProxy.sh";

// The status stays -1 when the shell did not start, ran out of time or died by a signal. The tests
// expect 0, 1 or 3, so such a run can't pass for a result of the script.
struct Run {
  int status = -1;
  std::string error;
};

// All zeros when the path can't be examined. An owner of 0 is also root, so it is the mode that
// tells a missing file apart: no test expects mode 0.
struct FileFacts {
  unsigned mode = 0;
  unsigned owner = 0;
};

FileFacts factsOf(const fs::path& path) {
  struct stat info {};
  // `lstat` doesn't follow a symbolic link, so a link put in place of a file would show its own
  // mode and owner. The mask drops the file type and keeps the permission bits with setuid, setgid
  // and sticky.
  if (::lstat(path.c_str(), &info) != 0) return {};
  return {static_cast<unsigned>(info.st_mode & 07777), static_cast<unsigned>(info.st_uid)};
}

// The shipped script, run by root itself on a root of the test's (as a test may; through sudo it
// takes the machine's own files), with `input` on its standard input.
Run runScript(const fs::path& root, const QStringList& arguments, const std::string& input = {}) {
  QProcess shell;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // A test run that was itself started through sudo inherits this variable, and the script would
  // then leave the test's root aside.
  env.remove("SUDO_USER");
  env.insert("OBLANTO_PROXY_ROOT", QString::fromStdString(root.string()));
  shell.setProcessEnvironment(env);
  // The arguments go over as a list with no shell to parse them, so quotes, newlines and empty
  // strings reach the script exactly as a test wrote them.
  shell.start("/bin/sh", QStringList{QString::fromStdString(kScript.string())} + arguments);
  if (!shell.waitForStarted(30000)) return {};
  shell.write(input.data(), static_cast<qint64>(input.size()));
  // End of input follows the written bytes. A script still looking for its marker line then stops
  // reading instead of waiting until the timeout.
  shell.closeWriteChannel();
  // Returning here destroys the QProcess, which kills a shell that is still running.
  if (!shell.waitForFinished(60000)) return {};
  return {shell.exitStatus() == QProcess::NormalExit ? shell.exitCode() : -1,
          shell.readAllStandardError().toStdString()};
}

class ProxyScript : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running. Root is needed for the owner checks
    // and for the mount namespace.
    if (geteuid() != 0) GTEST_SKIP() << "root runs the proxy script";
    fs::create_directories(root_ / "etc");
    // One line that has to survive and one old proxy line that has to go. The temporary stream
    // closes at the end of the statement, so the text is on disk before a script reads it.
    std::ofstream(root_ / "etc" / "environment") << "PATH=\"/usr/local/bin:/usr/bin\"\nhttp_proxy=\"http://old:1/\"\n";
  }
  std::string environment() { return readText(root_ / "etc" / "environment"); }
  std::string apt() { return readText(root_ / "etc" / "apt" / "apt.conf.d" / "80oblanto-proxy"); }

  // Declared before `root_`, whose initializer uses it; members are initialized in the order of
  // declaration.
  testing::TempDir dir_;
  fs::path root_ = dir_ / "root";
};

// Each change in turn, and what the machine's software then finds: the system environment keeps
// the lines that are not the proxy's, and apt gets the proxies without the bypass.
TEST_F(ProxyScript, EachChangeLeavesTheEnvironmentAndAptWithTheProxiesInForce) {
  struct Step {
    QStringList arguments;
    std::string environment;
    std::string apt;  // "(none)": no apt file
  };
  const std::string path = "PATH=\"/usr/local/bin:/usr/bin\"\n";
  const std::string http = "http_proxy=\"http://proxy.test:8080/\"\nHTTP_PROXY=\"http://proxy.test:8080/\"\n";
  // An IPv6 host is passed bare, as `fd00::1`, and is expected in brackets, since the colon before
  // the port would otherwise be ambiguous.
  const std::string https = "https_proxy=\"http://[fd00::1]:3128/\"\nHTTPS_PROXY=\"http://[fd00::1]:3128/\"\n";
  // The three loopback names come first without having been passed; the entries given as arguments
  // follow in their order.
  const std::string list = "localhost,127.0.0.1,::1,a.test,*.b.test,.c.test,10.1.2.3,fd00::2,a:b,*";
  const std::string bypass = "no_proxy=\"" + list + "\"\nNO_PROXY=\"" + list + "\"\n";
  const std::string aptHttp = "Acquire::http::Proxy \"http://proxy.test:8080/\";\n";
  const std::string aptHttps = "Acquire::https::Proxy \"http://[fd00::1]:3128/\";\n";
  // Each step starts from the files the previous one left. A changed proxy loses its old lines and
  // gets the new ones at the end: after path, http, https, bypass, setting http again gives path,
  // https, bypass, http, and the apt file changes order likewise. When the last proxy is switched
  // off the apt file itself goes, while the bypass lines stay in the environment.
  const std::vector<Step> steps = {
      {{"web-proxy", "proxy.test", "8080"}, path + http, aptHttp},
      {{"secure-web-proxy", "fd00::1", "3128"}, path + http + https, aptHttp + aptHttps},
      {{"bypass-domains", "a.test", "*.b.test", ".c.test", "10.1.2.3", "fd00::2", "a:b", "*"},
       path + http + https + bypass,
       aptHttp + aptHttps},
      // The same change again replaces its lines, never adds a second set.
      {{"web-proxy", "proxy.test", "8080"}, path + https + bypass + http, aptHttps + aptHttp},
      {{"web-proxy-off"}, path + https + bypass, aptHttps},
      {{"secure-web-proxy-off"}, path + bypass, "(none)"},
  };
  for (const auto& step : steps) {
    const auto run = runScript(root_, step.arguments);
    // Fatal, because the later steps expect the state this one should have produced.
    ASSERT_EQ(run.status, 0) << step.arguments.join(' ').toStdString() << ": " << run.error;
    EXPECT_EQ(environment(), step.environment) << step.arguments.join(' ').toStdString();
    const auto aptFile = root_ / "etc" / "apt" / "apt.conf.d" / "80oblanto-proxy";
    EXPECT_EQ(fs::exists(aptFile) ? apt() : "(none)", step.apt) << step.arguments.join(' ').toStdString();
    EXPECT_EQ(factsOf(root_ / "etc" / "environment").mode, 0644u);
  }
  // Nothing staged is left behind.
  std::size_t entries = 0;
  // Counts the direct children of `etc` only: the environment file and the `apt` folder. A
  // temporary file left beside the environment file would make it three.
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root_ / "etc")) ++entries;
  EXPECT_EQ(entries, 2u) << "environment and apt";
}

// A value that does not belong in the files changes nothing: the script checks again what the
// player checked, and says why.
TEST_F(ProxyScript, AValueThatCouldBreakOutOfItsLineChangesNothing) {
  const std::string before = environment();
  // 200 + 1 + 53 = 254, one byte more than the 253 a host name may have.
  const QString longName = QString(200, 'a') + "." + QString(53, 'b');  // 254 bytes
  // The first row closes the quoted value and starts a line of its own, which in the environment
  // file would set a variable for the whole system. The others take one rule each: the port range
  // 1 to 65535 without a leading zero, missing arguments, empty or overlong entries, and control
  // characters in any field of a credential.
  const std::vector<QStringList> refused = {
      {"web-proxy", "proxy.test\"\nLD_PRELOAD=\"/tmp/x.so", "8080"},
      {"web-proxy", "proxy test", "8080"},
      {"web-proxy", "proxy.test", "0"},
      {"web-proxy", "proxy.test", "65536"},
      {"web-proxy", "proxy.test", "080"},
      {"secure-web-proxy", "proxy.test"},
      {"bypass-domains", "a.test", "x;y"},
      {"bypass-domains"},
      // An entry is at most as long as a host name.
      {"bypass-domains", "a.test", QString(100 * 1024, 'a')},
      {"bypass-domains", "*." + longName},
      {"bypass-domains", "a.test", "a b"},
      {"bypass-domains", "a.test", ""},
      {"web-proxy", longName, "8080"},
      {"web-proxy", "-proxy.test", "8080"},
      {"credential", "M", "user", "other", "http", "proxy.test", "8080", "none"},
      // Another line in the item's file, whichever value brings it.
      {"credential", "M", "bob\npassword=x\nserver=y", "tarvish_proxy", "http", "proxy.test", "8080", "none"},
      {"credential", "M", "bob", "default", "http", "proxy.test", "8080", "http", "proxy.test (bob)\npassword=x"},
      {"credential", "M", "bob\r", "tarvish_proxy", "http", "proxy.test", "8080", "none"},
      {"credential", "M", "bob\x1b[2J", "tarvish_proxy", "http", "proxy.test", "8080", "none"},
      {"credential", "M", "bob", "default", "http", "proxy.test", "8080", "http", "proxy.test (bob)\x7f"},
      {"credential", "M", "bob", "tarvish_proxy", "http", QString(100 * 1024, 'a'), "8080", "none"},
      {"credential", "M", "bob", "tarvish_proxy", "http", longName, "8080", "none"},
      {"credential", "M", "bob", "tarvish_proxy", "http", "proxy..test", "8080", "none"},
      {"credential", "M", "bob", "tarvish_proxy", "http", "proxy.test", "0", "none"},
      {"credential", "M", "bob", "tarvish_proxy", "http", "proxy.test", "65536", "none"},
      {"proxy-everything"},
  };
  for (const auto& arguments : refused) {
    // Cut short because some rows carry an argument of 100 KiB, which would swamp a failure
    // message.
    const std::string what = arguments.join(' ').left(200).toStdString();
    // The input holds the right marker and a password, so a credential row is refused for its
    // arguments and not for want of a password.
    const auto run = runScript(root_, arguments, "M\nsecret\n");
    EXPECT_EQ(run.status, 1) << what;
    // `rfind` from position 0 tests for a prefix. It also tells the script's own refusal from a
    // shell error that happens to end with status 1.
    EXPECT_EQ(run.error.rfind("updateProxy: ", 0), 0u) << what << ": " << run.error;
    EXPECT_EQ(environment(), before) << what;
  }
  // The check comes before any folder is made: after all the refusals neither target folder
  // exists.
  EXPECT_FALSE(fs::exists(root_ / "etc" / "apt"));
  EXPECT_FALSE(fs::exists(root_ / "etc" / "oblanto"));
}

// The player's check of a proxy configuration and the script agree on every value: what the
// player lets through the script takes, and what the script refuses the player refuses first.
TEST_F(ProxyScript, ThePlayersCheckRefusesWhatTheScriptRefuses) {
  // One proxy configuration. An empty host leaves out the proxy and its check, so such a row tests
  // the credentials alone.
  struct Case {
    std::string host;
    long long port;
    std::string entry;     // one bypass entry, none when empty
    std::string username;  // credentials, none when empty
  };
  const std::string label63(63, 'a');
  // 63 + 1 + 63 + 1 + 63 + 1 + 61 = 253. Adding "e" makes the last label 62 bytes, still within
  // the 63 a label may have, so that row breaks the total length and nothing else.
  const std::string name253 = std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." +
                              std::string(61, 'd');  // 253 bytes
  // No row says which verdict is right; the two sides are only compared with each other. Limits
  // come in pairs, such as ports 65535 and 65536, or a label of 63 bytes and one of 64.
  const std::vector<Case> cases = {
      {"proxy.test", 8080, "", ""},
      {"proxy.test", 1, "", ""},
      {"proxy.test", 65535, "", ""},
      {"proxy.test", 0, "", ""},
      {"proxy.test", 65536, "", ""},
      {name253, 8080, "", ""},
      {name253 + "e", 8080, "", ""},
      {label63 + ".test", 8080, "", ""},
      {label63 + "a.test", 8080, "", ""},
      {"-proxy.test", 8080, "", ""},
      {"proxy-.test", 8080, "", ""},
      {"proxy..test", 8080, "", ""},
      {".proxy.test", 8080, "", ""},
      {"proxy.test.", 8080, "", ""},
      {"proxy_test", 8080, "", ""},
      {"10.1.2.3", 8080, "", ""},
      {"fd00::1", 8080, "", ""},
      {"::ffff:10.1.2.3", 8080, "", ""},
      {"fe80::1%eth0", 8080, "", ""},
      {"a:b", 8080, "", ""},
      {"proxy.test", 8080, "a.test", ""},
      {"proxy.test", 8080, "*.b.test", ""},
      {"proxy.test", 8080, ".c.test", ""},
      {"proxy.test", 8080, "*", ""},
      {"proxy.test", 8080, "fd00::2", ""},
      {"proxy.test", 8080, "host:8080", ""},
      {"proxy.test", 8080, std::string(253, 'a'), ""},
      {"proxy.test", 8080, std::string(254, 'a'), ""},
      {"proxy.test", 8080, "*." + name253, ""},
      {"proxy.test", 8080, "x;y", ""},
      {"proxy.test", 8080, "a_b", ""},
      {"proxy.test", 8080, "a/b", ""},
      {"proxy.test", 8080, "", "proxy user"},
      {"proxy.test", 8080, "", "J\xc3\xbcrgen"},
      {"proxy.test", 8080, "", "bob\tx"},
      {"proxy.test", 8080, "", "bob\x1b[2J"},
      {"proxy.test", 8080, "", "bob\x7f"},
      {"", 0, "", "bob"},
      {"", 65535, "", "bob"},
      {"", 65536, "", "bob"},
      {"", -1, "", "bob"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string what =
        c.host.substr(0, 40) + " " + std::to_string(c.port) + " " + c.entry.substr(0, 40) + " " + c.username;
    // An empty optional means accepted, otherwise it holds the reason. The credentials are looked
    // at only when the proxy itself passed, so the first reason is the one kept.
    auto refused = c.host.empty() ? std::nullopt : refuseProxy(c.host, c.port, c.entry);
    if (!refused && !c.username.empty()) refused = refuseProxyCredentials(c.host, c.port, c.username);
    // The script's runs that the configuration makes.
    std::vector<QStringList> runs;
    const QString host = QString::fromStdString(c.host);
    const QString port = QString::number(c.port);
    if (!c.username.empty()) {
      // An account of its own each time: an item that exists is no refusal.
      const QString account = QString::fromStdString(c.username) + QString::number(++n);
      runs.push_back({"credential", "M", account, "default", "http", host, port, "http", host + " (" + account + ")"});
    }
    if (!c.host.empty()) runs.push_back({"web-proxy", host, port});
    if (!c.entry.empty()) runs.push_back({"bypass-domains", QString::fromStdString(c.entry)});
    bool scriptRefused = false;
    for (const auto& arguments : runs) {
      const auto run = runScript(root_, arguments, "M\nsecret\n");
      // Status 3, for an item that exists, or -1, for a run that failed, is no verdict on the
      // values and must not be counted as one.
      ASSERT_TRUE(run.status == 0 || run.status == 1) << what << ": " << run.error;
      // One refused run is enough to refuse the configuration, just as either of the player's two
      // checks is.
      scriptRefused |= run.status != 0;
    }
    EXPECT_EQ(refused.has_value(), scriptRefused) << what << (refused ? ": " + *refused : std::string());
  }
}

// The credentials: one file an item that only root may read, in a folder only root may enter; the
// password is the line after the marker, and what came before it (sudo's) is not kept.
TEST_F(ProxyScript, ACredentialIsRootsAloneAndAnItemThatExistsIsNotReplaced) {
  const fs::path store = root_ / "etc" / "oblanto" / "proxy-credentials";
  // Reads every stored item and checks mode and owner on the way, so each call repeats those
  // checks. A store that doesn't exist yet gives an empty list. The sort is needed because a
  // directory is iterated in no particular order.
  auto items = [&] {
    std::vector<std::string> texts;
    if (!fs::exists(store)) return texts;
    for (const auto& entry : fs::directory_iterator(store)) {
      EXPECT_EQ(factsOf(entry.path()).mode, 0600u) << entry.path();
      EXPECT_EQ(factsOf(entry.path()).owner, 0u) << entry.path();
      texts.push_back(readText(entry.path()));
    }
    std::sort(texts.begin(), texts.end());
    return texts;
  };
  const QStringList item1 = {"credential", "M1", "proxy user", "tarvish_proxy", "http", "proxy.test", "8080", "none"};
  // Three lines of input: one that precedes the marker, the marker `M1` that the arguments name,
  // and the password, whose space has to survive.
  ASSERT_EQ(runScript(root_, item1, "the task's password\nM1\ns3 cret!\n").status, 0);
  EXPECT_EQ(factsOf(store).mode, 0700u);
  EXPECT_EQ(factsOf(store).owner, 0u);
  EXPECT_EQ(items(), std::vector<std::string>{
                         "account=proxy user\ncomment=tarvish_proxy\nprotocol=http\nserver=proxy.test\nport=8080\n"
                         "authentication=none\nlabel=\npassword=s3 cret!\n"});

  struct Case {
    const char* what;
    QStringList arguments;
    std::string input;
    int status;
    std::size_t items;
  };
  // `items` is the total in the store after the row, not what the row added, so the order of rows
  // matters: 1 four times, then 2, 3 and 4. Status 0 means stored, 1 refused and 3 already there.
  // The comment is not part of an item's identity, while protocol, server and authentication are.
  const std::vector<Case> cases = {
      {"the same item, another password: not replaced",
       {"credential", "M2", "proxy user", "tarvish_proxy", "http", "proxy.test", "8080", "none"},
       "M2\nnew\n",
       3,
       1},
      {"the same item under the other comment: it is the same item",
       {"credential", "M2", "proxy user", "default", "http", "proxy.test", "8080", "none"},
       "M2\nnew\n",
       3,
       1},
      {"no marker: no password", item1.mid(0, 1) + QStringList{"M3"} + item1.mid(2), "s3 cret!\n", 1, 1},
      {"an empty password",
       {"credential", "M4", "u", "tarvish_proxy", "htsx", "proxy.test", "8080", "none"},
       "M4\n\n",
       1,
       1},
      {"basic authentication is another item, with its label",
       {"credential", "M5", "proxy user", "default", "http", "proxy.test", "8080", "http", "proxy.test (proxy user)"},
       "sudo's line\nM5\ns3 cret!\n",
       0,
       2},
      {"the https proxy is another item",
       {"credential", "M6", "proxy user", "tarvish_proxy", "htsx", "proxy.test", "8080", "none"},
       "M6\ns3 cret!\n",
       0,
       3},
      {"credentials without a proxy host: an item of no server, its port unchecked by the player",
       {"credential", "M7", "proxy user", "tarvish_proxy", "http", "", "0", "none"},
       "M7\ns3 cret!\n",
       0,
       4},
  };
  for (const auto& c : cases) {
    const auto run = runScript(root_, c.arguments, c.input);
    EXPECT_EQ(run.status, c.status) << c.what << ": " << run.error;
    EXPECT_EQ(items().size(), c.items) << c.what;
  }
  for (const auto& text : items()) {
    // "new" was the password offered for the item that existed, so finding it would mean that the
    // item had been overwritten.
    EXPECT_EQ(text.find("new"), std::string::npos) << text;
    EXPECT_EQ(text.find("sudo's line"), std::string::npos) << text;
    EXPECT_EQ(text.find("the task's password"), std::string::npos) << text;
  }
  // All the texts start with the same account, so the comment decides the order: "default" sorts
  // before "tarvish_proxy", and the only item stored with it is the basic authentication one.
  EXPECT_NE(items()[0].find("label=proxy.test (proxy user)\n"), std::string::npos) << items()[0];
}

// Through sudo the script works on the machine's own files whatever root a caller names, and root
// running it itself without a root of its own is refused: a test never changes this machine.
// Both in a mount namespace whose /etc is an empty tmpfs.
TEST_F(ProxyScript, ThroughSudoItTakesTheMachinesFilesAndAloneItNeedsARootOfItsOwn) {
  // Private propagation keeps the tmpfs from showing up outside the namespace. Both variables are
  // cleared before `variables` sets the ones a case wants. The script's status is saved before
  // `cat` runs, which would otherwise replace it, and the environment file is printed from inside
  // because it vanishes with the namespace.
  auto inOwnEtc = [&](const QString& variables, const QString& arguments) {
    QProcess shell;
    shell.start("/usr/bin/unshare", {"-m", "--propagation", "private", "--", "/bin/sh", "-c",
                                     "mount -t tmpfs none /etc && env -u SUDO_USER -u OBLANTO_PROXY_ROOT " + variables +
                                         " /bin/sh '" + QString::fromStdString(kScript.string()) + "' " + arguments +
                                         "; status=$?; cat /etc/environment 2>/dev/null; exit $status"});
    EXPECT_TRUE(shell.waitForFinished(60000));
    return std::pair{shell.exitCode(), shell.readAllStandardOutput().toStdString()};
  };
  const QString elsewhere = QString::fromStdString((dir_ / "elsewhere").string());
  const auto [sudoStatus, sudoEnvironment] =
      inOwnEtc("SUDO_USER=signage OBLANTO_PROXY_ROOT=" + elsewhere, "web-proxy proxy.test 8080");
  EXPECT_EQ(sudoStatus, 0);
  // The empty `/etc` had no environment file, so the two proxy lines are all there is. The
  // comparison also shows that the script prints nothing on its standard output.
  EXPECT_EQ(sudoEnvironment, "http_proxy=\"http://proxy.test:8080/\"\nHTTP_PROXY=\"http://proxy.test:8080/\"\n");
  EXPECT_FALSE(fs::exists(dir_ / "elsewhere"));

  const auto [aloneStatus, aloneEnvironment] = inOwnEtc("", "web-proxy proxy.test 8080");
  EXPECT_EQ(aloneStatus, 1);
  // The refusal leaves no file behind, so `cat` has nothing to print.
  EXPECT_EQ(aloneEnvironment, "");
}

}  // namespace
}  // namespace oblanto
