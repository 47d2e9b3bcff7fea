#include <gtest/gtest.h>

#include <fstream>

#include "platform/update/release_launcher.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

// systemctl --user show, as systemd 252 answers it, for the unit as the package ships it, with
// the launcher drop-in, and with the drop-in changed but not loaded yet.
TEST(ReleaseLauncher, AReleaseStartsOnlyWhenTheUnitStartsTheLauncher) {
  testing::TempDir dir;
  const auto launcher = (dir / "oblanto-launch.sh").string();
  std::ofstream(launcher) << "#!/bin/sh\n";
  const auto shown = [](const std::string& load, const std::string& reload, const std::string& argv) {
    return "LoadState=" + load + "\nNeedDaemonReload=" + reload +
           "\nExecStart={ path=" + argv.substr(0, argv.find(' ')) + " ; argv[]=" + argv +
           " ; ignore_errors=no ; start_time=[n/a] ; stop_time=[n/a] ; pid=0 ; code=(null) ; status=0/0 }\n";
  };
  struct Row {
    const char* name;
    int status;
    std::string output;
    std::optional<std::string> refusal;  // a part of the text
  } rows[] = {
      {"the launcher drop-in", 0, shown("loaded", "no", "/bin/sh " + launcher), std::nullopt},
      {"the package's program", 0, shown("loaded", "no", "/usr/bin/oblanto"), "drop-in"},
      {"a drop-in not loaded yet", 0, shown("loaded", "yes", "/bin/sh " + launcher), "daemon-reload"},
      {"a launcher that is gone", 0, shown("loaded", "no", "/bin/sh /nowhere/oblanto-launch.sh"), "missing"},
      {"no unit", 0, "LoadState=not-found\nNeedDaemonReload=no\nExecStart=\n", "not loaded"},
      {"no user manager", 1, "Failed to connect to bus: No medium found\n", "systemd did not say"},
  };
  for (const Row& row : rows) {
    const auto refusal = refuseReleaseStart(row.status, row.output);
    ASSERT_EQ(refusal.has_value(), row.refusal.has_value()) << row.name << ": " << refusal.value_or("none");
    if (row.refusal) {
      EXPECT_NE(refusal->find(*row.refusal), std::string::npos) << row.name << ": " << *refusal;
    }
  }
}

}  // namespace
}  // namespace oblanto
