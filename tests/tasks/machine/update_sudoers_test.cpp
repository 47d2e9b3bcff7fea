/*
 * Checks how the player's root rights are handed out and how it is restarted. The first test
 * drives runUpdateSudoersScript with changing owners and modes, and counts the sudo runs that
 * result. The second runs the packaged script for real and reads the rules file it leaves behind.
 * Both skip unless run as root, while the last only compares the packaged unit's text with the
 * exit status in the code.
 */
#include <gtest/gtest.h>

#include <QProcess>

#include <unistd.h>

#include "base/restart_exit_status.h"
#include "machine_test_rig.h"
#include "tasks/machine/linux_machine_control.h"

namespace oblanto {
namespace {

using testing::RecordingTools;

TEST(UpdateSudoers, OnlyAScriptThatRootAloneMayChangeIsRunAsRoot) {
  testing::ensureApplication();
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand the script to another owner";
  RecordingTools tools;
  testing::TempDir dir;
  const auto script = dir / "updateSudoers.sh";
  std::ofstream(script) << "#!/bin/sh\nexit 0\n";
  // The test runs as root, so the file is root's, and 0755 lets nobody else write. This is the one
  // accepted case; std::nullopt means no error text.
  chmod(script.c_str(), 0755);
  EXPECT_EQ(runUpdateSudoersScript(script, "pw"), std::nullopt);
  EXPECT_EQ(tools.sudoRuns().size(), 1u);

  // 0775 adds write permission for the group, which is enough to be refused.
  chmod(script.c_str(), 0775);
  EXPECT_TRUE(runUpdateSudoersScript(script, "pw"));
  // The mode is put back first, so that the foreign owner alone causes the next refusal.
  chmod(script.c_str(), 0755);
  ASSERT_EQ(chown(script.c_str(), 4242, 4242), 0);
  EXPECT_TRUE(runUpdateSudoersScript(script, "pw"));
  EXPECT_EQ(runUpdateSudoersScript(std::nullopt, "pw"), "No update sudoers script found");
  EXPECT_EQ(tools.sudoRuns().size(), 1u) << "a refused script never reaches sudo";
}

// The shipped script, run as root in a mount namespace whose sudoers.d is a folder of the test.
TEST(UpdateSudoers, TheShippedScriptInstallsExactRulesThatVisudoAccepts) {
  if (geteuid() != 0 || !std::filesystem::exists("/usr/sbin/visudo")) GTEST_SKIP() << "needs root and visudo";
  const std::optional<std::filesystem::path> script =
      std::filesystem::path(OBLANTO_SOURCE_DIR) / "packaging" / "scripts" / "updateSudoers.sh";
  testing::TempDir dir;
  QProcess shell;
  // unshare -m gives the shell a mount namespace of its own, so the bind mount hides
  // /etc/sudoers.d for the script only and ends with it. What the script installs there lands in
  // dir.
  const QStringList runScript = {"-m", "--", "/bin/sh", "-c",
                                 QString::fromStdString("mount --bind '" + dir.path().string() +
                                                        "' /etc/sudoers.d && /bin/sh '" + script->string() + "'")};
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("SUDO_USER", "signage");
  shell.setProcessEnvironment(env);
  shell.start("/usr/bin/unshare", runScript);
  ASSERT_TRUE(shell.waitForFinished(60000));
  ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
  const std::string rules = testing::readText(dir / "oblanto");
  // Arguments between ^ and $ are a regular expression to sudo and must match as a whole: "-m no
  // -t 600" fits, while a further argument does not.
  EXPECT_NE(rules.find("signage ALL=(root) NOPASSWD: /usr/sbin/rtcwake ^-m no -t [0-9]+$\n"), std::string::npos)
      << rules;
  EXPECT_NE(rules.find("signage ALL=(root) NOPASSWD: /usr/sbin/ethtool ^-s [A-Za-z0-9_.-]+ wol [gd]$\n"),
            std::string::npos);
  // A sudoers wildcard in arguments also matches blanks, so one could let extra arguments through.
  EXPECT_EQ(rules.find('*'), std::string::npos) << "no wildcard rule";
  struct stat info {};
  ASSERT_EQ(stat((dir / "oblanto").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0440u);
  // Counts whatever is left in the folder, so a staged file beside the rules would make it 2.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1u) << "the staged file is gone";

  QProcess check;
  check.start("/usr/sbin/visudo", {"-c", "-f", QString::fromStdString((dir / "oblanto").string())});
  ASSERT_TRUE(check.waitForFinished(30000));
  EXPECT_EQ(check.exitCode(), 0);

  // The VPN's scripts, named with the three plain paths they take, from the root-owned folder.
  const std::string scripts = std::filesystem::path(*script).parent_path().string();
  EXPECT_NE(rules.find("signage ALL=(root) NOPASSWD: /bin/sh ^" + scripts +
                       "/installOpenVPN.sh /etc/systemd/system/oblanto-openvpn.service /[A-Za-z0-9/._@+-]+ "
                       "/[A-Za-z0-9/._@+-]+$\n"),
            std::string::npos)
      << rules;

  // Refused for a user name that could smuggle in a rule of its own.
  env.insert("SUDO_USER", "evil ALL=(ALL) ALL");
  // QProcess takes its environment at start, so each change to env has to be set again before the
  // next run.
  shell.setProcessEnvironment(env);
  shell.start("/usr/bin/unshare", runScript);
  ASSERT_TRUE(shell.waitForFinished(60000));
  // The rules file of the first run is still in dir, so only the exit status can tell here.
  EXPECT_NE(shell.exitCode(), 0);

  // Scripts that another user may change (a release of the player's own) get no rule.
  env.insert("SUDO_USER", "signage");
  shell.setProcessEnvironment(env);
  const auto release = dir / "release";
  std::filesystem::create_directories(release);
  for (const char* name : {"updateSudoers.sh", "installOpenVPN.sh", "updateOpenVPN.sh"})
    std::filesystem::copy_file(std::filesystem::path(scripts) / name, release / name);
  // Only the folder changes hands and the copied scripts stay root's: whoever owns a folder can
  // replace the files in it.
  ASSERT_EQ(chown(release.c_str(), 4242, 4242), 0);
  // Removes the first run's file, or the last check would find that one.
  std::filesystem::remove(dir / "oblanto");
  shell.start("/usr/bin/unshare",
              {"-m", "--", "/bin/sh", "-c",
               QString::fromStdString("mount --bind '" + dir.path().string() + "' /etc/sudoers.d && /bin/sh '" +
                                      (release / "updateSudoers.sh").string() + "'")});
  ASSERT_TRUE(shell.waitForFinished(60000));
  EXPECT_NE(shell.exitCode(), 0);
  // The message shows that ownership was the reason, which the exit status alone would not.
  EXPECT_NE(shell.readAllStandardError().toStdString().find("not root's alone"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "oblanto"));
}

// The restart task ends the player with the status its shipped unit starts it again on.
TEST(RestartStatus, TheShippedUnitRestartsThePlayerOnItWithoutCountingAFailure) {
  const std::string unit =
      testing::readText(std::filesystem::path(OBLANTO_SOURCE_DIR) / "packaging" / "oblanto.service");
  ASSERT_FALSE(unit.empty());
  // The line breaks on both sides make this match a whole line, so "#Restart=always" would not
  // count.
  EXPECT_NE(unit.find("\nRestart=always\n"), std::string::npos);
  // systemd takes a status listed here as a clean exit, and Restart=always starts the service
  // again after clean exits too.
  EXPECT_NE(unit.find("\nSuccessExitStatus=" + std::to_string(kRestartExitStatus) + "\n"), std::string::npos);
}

}  // namespace
}  // namespace oblanto
