#pragma once

#include <QStringList>

#include <string>

namespace oblanto {

// What the player's command line asks for. Only --help and --version are the player's own; the
// display options of Qt (-platform, -display) are let through to Qt.
struct CommandLine {
  enum class Action { run, help, version, error };
  Action action = Action::run;
  std::string message;  // the reason of an error
  int exitStatus() const { return action == Action::error ? 2 : 0; }
};

// `arguments` with the program name first.
CommandLine parseCommandLine(const QStringList& arguments);

std::string usageText();

}  // namespace oblanto
