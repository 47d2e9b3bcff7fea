#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace oblanto {

// Why a run of a system tool failed; what() is the text callers log and report.
class CommandError : public std::runtime_error {
 public:
  enum class Kind { runtimeError, writingError, noSudoScript, noUpdateSuduoersScript, noScriptData };
  CommandError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// The one place the player starts system tools. Every run takes an argument list, never a shell
// string; both runs block the calling thread until the child has exited, and no longer than
// their time limit: a tool still running then is ended (asked, then killed) and the run throws
// runtimeError "Process did not end within N s".
class HBProcessHelper {
 public:
  using Arguments = std::vector<std::string>;
  // Long enough for every tool the player runs; a hung tool never holds its caller for good.
  static constexpr std::chrono::milliseconds kTimeLimit{120'000};

  // Runs the tool with the player's environment. Exit 0: its standard output, or none when that
  // is not UTF-8. Otherwise throws runtimeError with the standard error, else the standard
  // output, else "Process exited with non-zero code"; a tool that cannot start throws too.
  static std::optional<std::string> executeCommand(const std::filesystem::path& command, const Arguments& arguments,
                                                   std::chrono::milliseconds limit = kTimeLimit);

  // Runs the tool as root under sudo, which reads the password from its standard input; the
  // password is on no command line, in no environment and in no log. Every item is checked
  // before anything starts. Throws runtimeError ("Process exited with non-zero code" for a
  // refused password or a failed tool) or writingError.
  static void executePrivileged(const std::string& password, const std::filesystem::path& command,
                                const Arguments& arguments, std::chrono::milliseconds limit = kTimeLimit);
  // The same, with `input` for the tool's standard input: it follows the password line, so that
  // a secret the tool needs is on no command line either. Where sudo asks for no password (a
  // rule without one, or root running the player) the password line reaches the tool as well:
  // such a tool reads its input from a line it is told to wait for.
  static void executePrivileged(const std::string& password, const std::filesystem::path& command,
                                const Arguments& arguments, std::string_view input,
                                std::chrono::milliseconds limit = kTimeLimit);

  // The refusal of an item of a privileged run (not an absolute path, a control character), or
  // none when the run may go ahead.
  static std::optional<std::string> refusal(const std::filesystem::path& command, const Arguments& arguments);
};

}  // namespace oblanto
