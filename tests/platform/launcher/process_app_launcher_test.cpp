#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCoreApplication>

#include <cstdlib>
#include <fstream>

#include "platform/launcher/process_app_launcher.h"
#include "platform/network/application_proxy.h"
#include "platform/process/hb_process_helper.h"
#include "support/event_loop_wait.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// The proxy the server sets, with its password, reaches the program content starts, in that
// program's own environment; the player's environment and the system tools it runs never see it.
TEST(ProcessAppLauncher, OnlyTheStartedProgramGetsTheProxyWithItsCredentials) {
  testing::TempDir dir;
  const auto before = variable("http_proxy");
  const auto seen = dir / "seen";
  const auto program = dir / "program";
  std::ofstream(program) << "#!/bin/sh\nprintf '%s' \"$http_proxy|$no_proxy\" > '" << seen.string() << ".part'\nmv '"
                         << seen.string() << ".part' '" << seen.string() << "'\n";
  ::chmod(program.c_str(), 0755);
  ApplicationProxy proxy(dir / "proxy.json");
  ASSERT_EQ(proxy.apply({"proxy.test", 3128, "shop", "p@ss", {"intranet.test"}}), std::nullopt);

  ProcessAppLauncher launcher;
  std::optional<std::optional<std::string>> started;
  auto child = launcher.start(program, std::nullopt, [&](std::optional<std::string> error) { started = error; });
  ASSERT_TRUE(testing::spinUntil([&] { return started.has_value() && std::filesystem::exists(seen); }, 20000));
  EXPECT_EQ(*started, std::nullopt);
  EXPECT_EQ(readText(seen), "http://shop:p%40ss@proxy.test:3128/|localhost,127.0.0.1,::1,intranet.test");

  EXPECT_EQ(variable("http_proxy"), before);
  const auto tool = HBProcessHelper::executeCommand("/usr/bin/env", {});
  ASSERT_TRUE(tool);
  EXPECT_EQ(tool->find("p%40ss"), std::string::npos);
  EXPECT_EQ(tool->find("proxy.test"), std::string::npos);

  // Switched off: the started programs go direct too.
  ASSERT_EQ(proxy.apply({}), std::nullopt);
  std::filesystem::remove(seen);
  started.reset();
  child = launcher.start(program, std::nullopt, [&](std::optional<std::string> error) { started = error; });
  ASSERT_TRUE(testing::spinUntil([&] { return std::filesystem::exists(seen); }, 20000));
  EXPECT_EQ(readText(seen), "|");
}

}  // namespace
}  // namespace oblanto

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
