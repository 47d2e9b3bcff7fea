/*
 * Starts real child processes through HBProcessHelper and checks what comes back: output, error
 * text, time limit and log line. Plain runs use small shell scripts written into a temporary
 * folder. PrivilegedRefusals points ToolPaths at a folder holding a script named sudo, so the
 * hand-over can be checked without root. RealSudo uses the real sudo: SetUp prepares extended
 * copies of the user database, run mounts them over /etc in a private namespace, and a separate
 * probe program makes the privileged call as uid 4242. The scripts report through files in the
 * test's folder.
 */
#include <gtest/gtest.h>

#include <QProcess>

#include <chrono>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/process/hb_process_helper.h"
#include "platform/process/tool_paths.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

using testing::LogLines;
using testing::TempDir;

// The temporary stream closes the file at the end of its statement. That has to happen before the
// script is started, because Linux refuses to execute a file that is still open for writing.
std::filesystem::path writeScript(const std::filesystem::path& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  chmod(path.c_str(), 0755);
  return path;
}

// A file that is missing or cannot be opened gives an empty string, not an error; goneSoon relies
// on this.
std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One row of the table. When error is set, output is not looked at; when both are nullopt, the run
// must succeed but give no text.
struct PlainRun {
  const char* name;
  const char* script;
  std::optional<std::string> output;  // nullopt: not UTF-8
  std::optional<std::string> error;   // the runtimeError's text, when it fails
};

class PlainRuns : public ::testing::TestWithParam<PlainRun> {};

// A returned value and a thrown error are both legal outcomes, so each branch first asserts that
// the row expected it. This also keeps *run.error from being read while empty.
TEST_P(PlainRuns, GiveTheOutputOrTheToolsOwnMessage) {
  TempDir dir;
  const PlainRun& run = GetParam();
  const auto tool = writeScript(dir / "tool", run.script);
  try {
    const auto output = HBProcessHelper::executeCommand(tool, {});
    ASSERT_FALSE(run.error) << "expected the failure " << *run.error;
    EXPECT_EQ(output, run.output);
  } catch (const CommandError& error) {
    ASSERT_TRUE(run.error) << "unexpected failure " << error.what();
    EXPECT_EQ(error.kind(), CommandError::Kind::runtimeError);
    EXPECT_EQ(error.what(), *run.error);
  }
}

// The failing rows fix the order in which the message is chosen: standard error, then standard
// output, then a general text. So "out" and "oops" with exit 3 give "oops\n", while a run that
// wrote nothing, or was killed by a signal, gives the general text. In notUtf8 the octal escapes
// are the bytes 0xFF 0xFE, which never occur in UTF-8. The names become part of the test names, so
// they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, PlainRuns,
    ::testing::Values(PlainRun{"empty", "exit 0", std::string(), std::nullopt},
                      PlainRun{"stdout", "printf 'hello\\nworld'", std::string("hello\nworld"), std::nullopt},
                      PlainRun{"stderrDiscardedOnSuccess", "echo out; echo err >&2", std::string("out\n"),
                               std::nullopt},
                      PlainRun{"notUtf8", "printf '\\377\\376'", std::nullopt, std::nullopt},
                      PlainRun{"stderrWins", "echo out; echo oops >&2; exit 3", std::nullopt, std::string("oops\n")},
                      PlainRun{"stdoutWhenNoStderr", "echo only out; exit 1", std::nullopt, std::string("only out\n")},
                      PlainRun{"emptyStderrIsAbsent", "printf ''>&2; exit 1", std::nullopt,
                               std::string("Process exited with non-zero code")},
                      PlainRun{"killed", "kill -9 $$", std::nullopt, std::string("Process exited with non-zero code")}),
    [](const auto& info) { return std::string(info.param.name); });

// The script puts each argument it receives in angle brackets. A shell in between would split "two
// words", run $(id) and lose the empty argument, which has to show up as <>.
TEST(PlainRun, ArgumentsStayWholeAndNoShellReadsThem) {
  TempDir dir;
  const auto tool = writeScript(dir / "tool", "for a in \"$@\"; do printf '<%s>' \"$a\"; done");
  EXPECT_EQ(HBProcessHelper::executeCommand(tool, {"two words", "$(id)", ";ls", ""}), "<two words><$(id)><;ls><>");
}

// A Linux pipe holds 64 KiB by default. The script keeps standard output open while it fills
// standard error, so a runner that read the first to its end before touching the second would wait
// forever.
TEST(PlainRun, SeveralHundredKilobytesOnBothPipesComeBackWhole) {
  TempDir dir;
  // 500 KB on standard output and as much on standard error: neither pipe may block the child.
  const auto tool = writeScript(dir / "tool", "head -c 512000 /dev/zero | tr '\\0' a; head -c 512000 /dev/zero >&2");
  const auto output = HBProcessHelper::executeCommand(tool, {});
  ASSERT_TRUE(output);
  EXPECT_EQ(output->size(), 512000u);
  // The size alone would not notice damaged or mixed-in bytes; tr turned every zero byte into an
  // 'a', so nothing else may appear.
  EXPECT_EQ(output->find_first_not_of('a'), std::string::npos);
}

// A tool that cannot be started is reported with the same kind as one that fails, and the message
// has to name it.
TEST(PlainRun, AMissingToolIsAnErrorNotACrash) {
  TempDir dir;
  try {
    HBProcessHelper::executeCommand(dir / "no-such-tool", {});
    FAIL() << "a missing tool ran";
  } catch (const CommandError& error) {
    EXPECT_EQ(error.kind(), CommandError::Kind::runtimeError);
    EXPECT_NE(std::string(error.what()).find("no-such-tool"), std::string::npos);
  }
}

// Whether the process of the id in `file` is gone, waiting up to 20 s.
bool goneSoon(const std::filesystem::path& file) {
  // Only the first line counts. With no pid recorded the answer is false, so a script that never
  // got going cannot pass for one that was ended.
  const std::string pid = readAll(file).substr(0, readAll(file).find('\n'));
  if (pid.empty()) return false;
  for (int i = 0; i < 400; ++i) {
    if (!std::filesystem::exists("/proc/" + pid)) return true;
    std::string state = readAll("/proc/" + pid + "/stat");
    // The stat line reads like "812 (sleep) Z 1", and the name in brackets may itself hold spaces
    // or brackets. The last ')' is therefore the anchor, here at index 10, with the state at index
    // 12. Z is a zombie: it has ended and only waits to be reaped, so it counts as gone. If the
    // process vanishes between the two reads, state is empty and the next round finds it gone.
    const auto close = state.rfind(')');
    if (close != std::string::npos && state.size() > close + 2 && state[close + 2] == 'Z') return true;
    usleep(50'000);
  }
  return false;
}

// A tool that never ends is ended at the run's limit, whether it heeds the request to end or not.
TEST(PlainRun, AToolThatNeverEndsIsEndedAtItsLimit) {
  // With exec, sleep takes over the shell's pid, so the recorded pid is that of the process to be
  // ended, and SIGTERM ends it. The second body ignores SIGTERM, so only a signal that cannot be
  // ignored stops it.
  struct Case {
    const char* name;
    const char* body;
  } cases[] = {{"heeds", "exec sleep 1000"}, {"ignores the request", "trap '' TERM\nwhile :; do sleep 1; done"}};
  for (const Case& c : cases) {
    TempDir dir;
    const auto tool = writeScript(dir / "tool", "echo $$ > '" + (dir / "pid").string() + "'\n" + c.body);
    const auto started = std::chrono::steady_clock::now();
    try {
      HBProcessHelper::executeCommand(tool, {}, std::chrono::milliseconds(500));
      ADD_FAILURE() << c.name << ": the run returned";
    } catch (const CommandError& error) {
      // The limit is printed in seconds without trailing zeros: 500 ms is "0.5 s", and 2000 ms
      // further down is "2 s".
      EXPECT_STREQ(error.what(), "Process did not end within 0.5 s") << c.name;
    }
    // The limit, and at most the two grace periods after it.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15)) << c.name;
    EXPECT_TRUE(goneSoon(dir / "pid")) << c.name;
  }
}

TEST(PlainRun, TheDebugLineShowsTheCommandAndItsArguments) {
  TempDir dir;
  LogLines log;
  const auto tool = writeScript(dir / "tool", "exit 0");
  HBProcessHelper::executeCommand(tool, {"-a", "b c"});
  // The quotes show where each argument ends, so "b c" is recognisably one argument. The count
  // also fails if the line is logged twice.
  EXPECT_EQ(log.count("execute Command: " + tool.string() + " [\"-a\", \"b c\"]"), 1) << log.text();
}

// A recording sudo in the tool folder: what a privileged run starts, and what it hands on.
class PrivilegedRefusals : public ::testing::Test {
 protected:
  PrivilegedRefusals() {
    writeScript(dir_ / "sudo", "echo started >> '" + (dir_ / "started").string() + "'; cat > /dev/null");
    ToolPaths::useFolder(dir_.path());
  }
  // The folder choice is static and outlives the fixture. It is reset here, before dir_ is
  // destroyed, so that later tests do not look for their tools in this folder.
  ~PrivilegedRefusals() override { ToolPaths::useFolder({}); }
  bool started() { return std::filesystem::exists(dir_ / "started"); }
  TempDir dir_;
};

TEST_F(PrivilegedRefusals, EveryItemIsCheckedBeforeAnythingStarts) {
  struct Case {
    std::filesystem::path command;
    HBProcessHelper::Arguments arguments;
  };
  // The explicit length 3 keeps the zero byte and the 'b' in the string; the plain literal would
  // end after "a". The last case puts the bad item second, behind a good one, so checking only the
  // first argument is not enough.
  for (const Case& c :
       {Case{"/usr/bin/id", {"a\nb"}}, Case{"/usr/bin/id", {std::string("a\0b", 3)}}, Case{"relative/tool", {}},
        Case{"/usr/bin/i\nd", {}}, Case{"/usr/bin/id", {"ok", "tab\there"}}}) {
    EXPECT_THROW(HBProcessHelper::executePrivileged("pw", c.command, c.arguments), CommandError);
  }
  // sudo takes one line as the password, so a line break inside it would turn the rest into input
  // for the tool.
  EXPECT_THROW(HBProcessHelper::executePrivileged("two\nlines", "/usr/bin/id", {}), CommandError);
  EXPECT_FALSE(started());
}

TEST_F(PrivilegedRefusals, SudoGetsThePasswordOnItsInputAndTheToolAfterDoubleDash) {
  // Replaces the fixture's script with one that records its arguments, each followed by '|', and
  // its input.
  writeScript(dir_ / "sudo",
              "printf '%s|' \"$@\" > '" + (dir_ / "argv").string() + "'; cat > '" + (dir_ / "stdin").string() + "'");
  HBProcessHelper::executePrivileged("s3cret pw", "/usr/bin/timedatectl", {"set-timezone", "Europe/Berlin"});
  // The two bars after -p are an empty argument, the blank prompt. -S makes sudo read the password
  // from its input, -k makes it ignore cached credentials, and -- stops it from taking the tool's
  // arguments as its own options.
  EXPECT_EQ(readAll(dir_ / "argv"), "-S|-k|-p||--|/usr/bin/timedatectl|set-timezone|Europe/Berlin|");
  EXPECT_EQ(readAll(dir_ / "stdin"), "s3cret pw\n");
}

TEST_F(PrivilegedRefusals, AFailingRunSaysSo) {
  writeScript(dir_ / "sudo", "cat > /dev/null; echo 'Sorry, try again.' >&2; exit 1");
  try {
    HBProcessHelper::executePrivileged("pw", "/usr/bin/id", {});
    FAIL();
  } catch (const CommandError& error) {
    // Unlike a plain run, a privileged one does not pass on what the tool wrote to standard error.
    EXPECT_STREQ(error.what(), "Process exited with non-zero code");
  }
}

TEST_F(PrivilegedRefusals, ASudoThatNeverEndsIsEndedAtTheLimit) {
  writeScript(dir_ / "sudo", "echo $$ > '" + (dir_ / "pid").string() + "'; cat > /dev/null; exec sleep 1000");
  try {
    HBProcessHelper::executePrivileged("pw", "/usr/bin/id", {}, std::chrono::milliseconds(1500));
    FAIL() << "the run returned";
  } catch (const CommandError& error) {
    EXPECT_EQ(error.kind(), CommandError::Kind::runtimeError);
    EXPECT_STREQ(error.what(), "Process did not end within 1.5 s");
  }
  EXPECT_TRUE(goneSoon(dir_ / "pid"));
}

// Real sudo, for a throwaway user that a mount namespace of the test's own adds to the system's
// user database and sudo rules; the machine's own files are never touched.
class RealSudo : public ::testing::Test {
 protected:
  // The leak checks search for a single word of this, so a password that is only partly exposed is
  // found too.
  static constexpr const char* kPassword = "Right horse 42";

  void SetUp() override {
    probe_ = OBLANTO_PRIVILEGED_PROBE;
    // Root is needed to mount over /etc and to read the shadow file. A skip in SetUp also keeps
    // the test body from running.
    if (geteuid() != 0 || probe_.empty() || !std::filesystem::exists("/usr/bin/sudo") ||
        !std::filesystem::exists("/usr/bin/unshare") || !std::filesystem::exists("/usr/bin/setpriv"))
      GTEST_SKIP() << "needs root, sudo, unshare and setpriv";
    chmod(dir_.path().c_str(), 0755);
    QProcess hash;
    hash.start("openssl", {"passwd", "-6", kPassword});
    ASSERT_TRUE(hash.waitForFinished(30000));
    // The hash becomes a field of the shadow line below, so the line break that openssl prints
    // after it has to go.
    const std::string hashed = hash.readAllStandardOutput().trimmed().toStdString();
    ASSERT_FALSE(hashed.empty());
    // The machine's own entries stay in the copy, so root and the other accounts still resolve
    // once it is mounted.
    auto copyWith = [&](const char* from, const std::string& name, const std::string& line, mode_t mode) {
      std::ofstream(dir_ / name) << readAll(from) << line << "\n";
      chmod((dir_ / name).c_str(), mode);
    };
    copyWith("/etc/passwd", "passwd", "oblantotest:x:4242:4242::/nonexistent:/bin/sh", 0644);
    copyWith("/etc/group", "group", "oblantotest:x:4242:", 0644);
    copyWith("/etc/shadow", "shadow", "oblantotest:" + hashed + ":19000:0:99999:7:::", 0640);
    // The user's rule has no NOPASSWD, so sudo really checks the password; without the lecture,
    // standard error stays free of sudo's introduction.
    std::ofstream(dir_ / "sudoers") << "Defaults !lecture\nDefaults !syslog\nroot ALL=(ALL) ALL\n"
                                    << "oblantotest ALL=(root) ALL\n";
    // sudo refuses a sudoers file that others may write to.
    chmod((dir_ / "sudoers").c_str(), 0440);
    // The privileged command: records who it runs as, its arguments and what its ancestors
    // (sudo and the player) carry on their command lines and in their environments.
    writeScript(
        dir_ / "record",
        "out='" + (dir_ / "record.out").string() +
            "'\n"
            "id -u > \"$out\"; printf '%s|' \"$@\" >> \"$out\"; echo >> \"$out\"\n"
            "cat /proc/$$/environ >> \"$out\"\n"
            "p=$PPID; for i in 1 2 3; do [ \"$p\" -gt 1 ] || break; cat /proc/$p/cmdline /proc/$p/environ >> \"$out\";"
            " p=$(awk '{print $4}' /proc/$p/stat); done\n");
  }

  // Runs the probe as the throwaway user with `password` on its standard input, and `input` (when
  // given) after it for the tool.
  std::string run(const std::string& password, const std::vector<std::string>& commandAndArguments,
                  const std::string& limitMs = "", const std::optional<std::string>& input = std::nullopt) {
    std::ofstream(dir_ / "password") << password << "\n" << input.value_or("");
    std::string binds;
    // The mounts are chained with &&, so if one fails the probe does not start against the
    // machine's own files.
    for (const char* file : {"passwd", "group", "shadow", "sudoers"})
      binds += "mount --bind '" + (dir_ / file).string() + "' /etc/" + file + " && ";
    // Root's rights are dropped only here, after the mounts. An empty limitMs makes the probe use
    // the helper's default limit.
    std::string probe = "exec setpriv --reuid=4242 --regid=4242 --clear-groups env OBLANTO_PROBE_LIMIT_MS='" + limitMs +
                        "' OBLANTO_PROBE_WITH_INPUT=" + (input ? "1" : "0") + " '" + probe_ + "'";
    // Arguments are wrapped in single quotes for the shell, so they must not contain one
    // themselves.
    for (const auto& a : commandAndArguments) probe += " '" + a + "'";
    probe += " < '" + (dir_ / "password").string() + "'";
    QProcess shell;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    shell.setProcessEnvironment(env);
    shell.start("/usr/bin/unshare", {"-m", "--", "/bin/sh", "-c", QString::fromStdString(binds + probe)});
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
    // returns void.
    EXPECT_TRUE(shell.waitForFinished(60000));
    probeErrors_ = shell.readAllStandardError().toStdString();
    return shell.readAllStandardOutput().toStdString();
  }

  TempDir dir_;
  std::string probe_;
  // Standard error of the latest run only. The probe sends every log level there, which is why the
  // tests search it for secrets.
  std::string probeErrors_;
};

TEST_F(RealSudo, TheRightPasswordRunsTheCommandAsRootAndIsSeenNowhere) {
  const std::string answer = run(kPassword, {(dir_ / "record").string(), "one arg", "two"});
  ASSERT_EQ(answer, "done\n") << probeErrors_;
  const std::string recorded = readAll(dir_ / "record.out");
  // Cuts out the first two lines: the line breaks are at 1 and 14, so 15 characters remain, the
  // uid 0 and the arguments.
  EXPECT_EQ(recorded.substr(0, recorded.find('\n', recorded.find('\n') + 1) + 1), "0\none arg|two|\n");
  // These two checks come first because not finding the password proves nothing unless the
  // ancestors were really recorded.
  EXPECT_NE(recorded.find(probe_), std::string::npos) << "the ancestors were not recorded";
  EXPECT_NE(recorded.find("sudo"), std::string::npos) << "the ancestors were not recorded";
  EXPECT_EQ(recorded.find("horse"), std::string::npos) << "the password is on a command line or in an environment";
  EXPECT_EQ(probeErrors_.find("horse"), std::string::npos) << "the password is in the log";
  EXPECT_NE(probeErrors_.find("execute privileged Command"), std::string::npos) << probeErrors_;
}

// The player's user may end the sudo it started, and sudo ends the command it runs as root.
TEST_F(RealSudo, ACommandThatNeverEndsIsEndedAtTheLimit) {
  writeScript(dir_ / "endless", "echo $$ > '" + (dir_ / "endless.pid").string() + "'\nexec sleep 1000");
  const std::string answer = run(kPassword, {(dir_ / "endless").string()}, "2000");
  EXPECT_EQ(answer, "error: Process did not end within 2 s\n") << probeErrors_;
  EXPECT_TRUE(goneSoon(dir_ / "endless.pid"));
}

// A secret for the tool follows the password on sudo's input: sudo takes its line alone, the tool
// reads the rest, and the secret is on no command line and in no environment. Also where sudo
// runs the tool in a terminal of its own (use_pty, Debian's default), and relays the input.
TEST_F(RealSudo, TheToolReadsWhatFollowsThePasswordLine) {
  // cat returns only at the end of the input; then record runs and starts record.out afresh, so
  // each pass checks its own recording.
  writeScript(dir_ / "reader", "cat > '" + (dir_ / "reader.in").string() + "'\n\"" + (dir_ / "record").string() + "\"");
  for (const char* defaults : {"", "Defaults use_pty\n"}) {
    // Rewriting the existing file keeps its mode 0440, and the next run mounts it anew.
    std::ofstream(dir_ / "sudoers") << "Defaults !lecture\nDefaults !syslog\n"
                                    << defaults << "root ALL=(ALL) ALL\noblantotest ALL=(root) ALL\n";
    // Without this, the file left by the first pass could satisfy the check in the second.
    std::filesystem::remove(dir_ / "reader.in");
    const std::string answer = run(kPassword, {(dir_ / "reader").string()}, "", "marker-1\nproxy s3cret\n");
    ASSERT_EQ(answer, "done\n") << defaults << probeErrors_;
    EXPECT_EQ(readAll(dir_ / "reader.in"), "marker-1\nproxy s3cret\n") << defaults;
    const std::string recorded = readAll(dir_ / "record.out");
    EXPECT_EQ(recorded.find("s3cret"), std::string::npos) << "the secret is on a command line or in an environment";
    EXPECT_EQ(probeErrors_.find("s3cret"), std::string::npos) << "the secret is in the log";
  }
}

TEST_F(RealSudo, AWrongPasswordRunsNothing) {
  const std::string answer = run("wrong horse", {(dir_ / "record").string()});
  EXPECT_EQ(answer, "error: Process exited with non-zero code\n") << probeErrors_;
  // record creates this file as its first step, so its absence shows that the command was never
  // started.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "record.out"));
  EXPECT_EQ(probeErrors_.find("wrong horse"), std::string::npos);
}

}  // namespace
}  // namespace oblanto
