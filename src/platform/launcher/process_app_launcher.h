#pragma once

#include <memory>

#include "platform/launcher/app_launcher.h"

namespace oblanto {

class X11WindowList;

// Programs as child processes (QProcess, with no terminal input or output), files with the
// program xdg-mime names for their type (as a child as well), windows through the X server's
// window manager.
class ProcessAppLauncher final : public AppLauncher {
 public:
  ProcessAppLauncher();
  ~ProcessAppLauncher() override;

  std::unique_ptr<LaunchedProgram> start(const std::filesystem::path& program,
                                         const std::optional<std::string>& argument, Done done) override;
  std::unique_ptr<LaunchedProgram> open(const std::filesystem::path& file, Done done) override;
  bool raiseWindowsOf(const LaunchedProgram& program) override;
  bool hasFocusControl() const override;

 private:
  X11WindowList& windows();

  std::unique_ptr<X11WindowList> windows_;  // connected on first use
};

}  // namespace oblanto
