/*
 * Finds out whether the systemd user unit would start this same player at log-in, and disables
 * that unit on request. isEnabled() goes from cheap checks to costly ones: the cgroup file, the
 * unit folders, then systemctl, with unitDataFolder() last to tell this player from another one.
 * Every systemctl call goes through systemctl_, and a negative status in its Result means that
 * there was no answer. The helpers at the top undo systemctl's quoting and bring folders into a
 * comparable form.
 */
#include "platform/login_item_systemd.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "base/logging/log.h"
#include "platform/service_unit.h"

namespace oblanto {
namespace {

// The calling thread is blocked for up to this long by one systemctl run.
constexpr int kSystemctlTimeoutMs = 10000;

// Strips newlines and spaces at the end only; without it the answer "enabled\n" would not equal
// "enabled".
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// A colon-separated list from the environment, or its default where unset or empty.
std::vector<std::filesystem::path> folderList(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  std::stringstream list(value != nullptr && *value != '\0' ? value : fallback);
  std::vector<std::filesystem::path> folders;
  // Empty parts are dropped: "/a::/b" gives /a and /b.
  for (std::string folder; std::getline(list, folder, ':');)
    if (!folder.empty()) folders.emplace_back(folder);
  return folders;
}

// The words of a line as systemctl quotes them (show-environment, and the string lists of show):
// bare, in double quotes with backslash escapes, in single quotes, or $'...' with C escapes.
std::vector<std::string> quotedWords(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  // A letter without a case of its own stands for itself, which also covers an escaped quote or
  // backslash.
  auto escaped = [](char c) {
    switch (c) {
      case 'n': return '\n';
      case 't': return '\t';
      case 'r': return '\r';
      default: return c;
    }
  };
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size()) break;
    std::string word;
    // One word may join several quoted and bare parts and ends at the first blank outside quotes:
    // A="b c"d E=f gives the two words "A=b cd" and "E=f".
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
      // This form has to be tested first: further down, the dollar sign would be kept as a plain
      // character and the escapes in the quotes would stay undecoded.
      if (line.compare(i, 2, "$'") == 0) {
        for (i += 2; i < line.size() && line[i] != '\''; ++i)
          word += line[i] == '\\' && i + 1 < line.size() ? escaped(line[++i]) : line[i];
        // Steps over the closing quote. When the quote is never closed, i ends one past the size,
        // which the "<" tests of the loops allow for.
        ++i;
      } else if (line[i] == '"') {
        for (++i; i < line.size() && line[i] != '"'; ++i)
          word += line[i] == '\\' && i + 1 < line.size() ? line[++i] : line[i];
        ++i;
      } else if (line[i] == '\'') {
        for (++i; i < line.size() && line[i] != '\''; ++i) word += line[i];
        ++i;
      } else {
        word += line[i] == '\\' && i + 1 < line.size() ? line[++i] : line[i];
        ++i;
      }
    }
    words.push_back(std::move(word));
  }
  return words;
}

// NAME=value assignments into `environment`, later ones replacing earlier ones.
void assign(std::map<std::string, std::string>& environment, const std::vector<std::string>& words) {
  // The first equals sign splits the word, so "A=b=c" sets A to "b=c". Words without one, or with
  // an empty name, are skipped.
  for (const std::string& word : words)
    if (const auto equals = word.find('='); equals != std::string::npos && equals > 0)
      environment[word.substr(0, equals)] = word.substr(equals + 1);
}

// A folder as the file system finds it: links followed as far as they exist, without "." and
// "..", without a separator at its end.
std::filesystem::path resolved(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::weakly_canonical(folder, ec);
  // When the links cannot be followed, the path is at least tidied as text.
  if (ec) path = folder.lexically_normal();
  // "/data/player/" has an empty file name, and its parent path is "/data/player". The root "/"
  // has no relative part and stays as it is.
  if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  return path;
}

bool samePlace(const std::filesystem::path& a, const std::filesystem::path& b) { return resolved(a) == resolved(b); }

}  // namespace

SystemdLoginItem::SystemdLoginItem(Systemctl systemctl, std::filesystem::path cgroupFile,
                                   std::vector<std::filesystem::path> unitFolders, std::filesystem::path dataFolder)
    : systemctl_(std::move(systemctl)),
      cgroupFile_(std::move(cgroupFile)),
      unitFolders_(std::move(unitFolders)),
      dataFolder_(std::move(dataFolder)) {}

std::vector<std::filesystem::path> SystemdLoginItem::userUnitFolders() {
  const char* own = std::getenv("SYSTEMD_UNIT_PATH");
  // An empty list does not mean "no unit": isEnabled() then skips its folder check and asks
  // systemctl directly.
  if (own != nullptr && *own != '\0') return {};
  const char* homeValue = std::getenv("HOME");
  const std::filesystem::path home = homeValue != nullptr ? homeValue : "";
  auto xdg = [&home](const char* name, const char* below) {
    // With HOME=/home/a and XDG_CONFIG_HOME unset or empty, the caller gets /home/a/.config.
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::filesystem::path(value) : home / below;
  };
  std::vector<std::filesystem::path> folders;
  // Configuration first, then the runtime folders, then the installed units.
  folders.push_back(xdg("XDG_CONFIG_HOME", ".config") / "systemd/user");
  for (const auto& dir : folderList("XDG_CONFIG_DIRS", "/etc/xdg")) folders.push_back(dir / "systemd/user");
  folders.emplace_back("/etc/systemd/user");
  // The runtime folder has no default, so it is left out when the variable is unset or empty.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0')
    folders.push_back(std::filesystem::path(runtime) / "systemd/user");
  folders.emplace_back("/run/systemd/user");
  folders.push_back(xdg("XDG_DATA_HOME", ".local/share") / "systemd/user");
  for (const auto& dir : folderList("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
    folders.push_back(dir / "systemd/user");
  folders.emplace_back("/usr/local/lib/systemd/user");
  folders.emplace_back("/usr/lib/systemd/user");
  folders.emplace_back("/lib/systemd/user");
  return folders;
}

bool SystemdLoginItem::runsInUnit() const {
  std::ifstream in(cgroupFile_);
  std::string line;
  // The leading slash demands a whole path component: a cgroup ending in "my-" plus the unit's
  // name is no match. A file that cannot be read has no lines and so counts as "not in the unit".
  const std::string unit = std::string("/") + kServiceUnitName;
  while (std::getline(in, line)) {
    // "0::/user.slice/user-1000.slice/user@1000.service/app.slice/oblanto.service"
    if (line.size() >= unit.size() && line.compare(line.size() - unit.size(), unit.size(), unit) == 0) return true;
  }
  return false;
}

bool SystemdLoginItem::isEnabled() const {
  // The player that the unit itself started must not report the unit as a second launcher.
  if (runsInUnit()) return false;
  if (!unitFolders_.empty()) {
    bool installed = false;
    // With an error code passed in, a folder that cannot be read does not throw and the search
    // goes on.
    std::error_code ec;
    // A link to a unit file elsewhere counts: systemctl link puts one in the configuration.
    for (const auto& folder : unitFolders_)
      if (std::filesystem::exists(std::filesystem::symlink_status(folder / kServiceUnitName, ec))) installed = true;
    if (!installed) return false;
  }
  // Answers "enabled" (status 0) for a unit enabled for this user or for every user.
  const Result result = systemctl_({"--user", "is-enabled", kServiceUnitName});
  // The status alone is not enough, since systemctl also ends with 0 for states such as "static".
  // A run that gave no answer has status -1 and counts as not enabled.
  if (result.status != 0 || trimmed(result.output) != "enabled") return false;
  const auto unitFolder = unitDataFolder();
  // Both folders are resolved before they are compared, so a link or a trailing separator does not
  // make one player look like two.
  if (samePlace(unitFolder, dataFolder_)) return true;
  LOG_INFO("{} is enabled, but its player keeps its files in {} and this one in {}: this is another player, and "
           "the unit is left alone",
           kServiceUnitName, unitFolder.string(), dataFolder_.string());
  return false;
}

std::filesystem::path SystemdLoginItem::unitDataFolder() const {
  std::map<std::string, std::string> environment;
  // The manager's variables have to go in first, because assign() lets the unit's own values
  // replace them.
  const Result manager = systemctl_({"--user", "show-environment"});
  const bool known = manager.status == 0;
  if (known) {
    std::istringstream lines(manager.output);
    for (std::string line; std::getline(lines, line);) assign(environment, quotedWords(line));
  }
  const Result unit = systemctl_({"--user", "show", kServiceUnitName, "--property=Environment"});
  constexpr std::string_view kProperty = "Environment=";
  // An output of Environment=A=1 "B=x y" loses the property name and then sets A to "1" and B to
  // "x y".
  if (unit.status == 0 && unit.output.starts_with(kProperty))
    assign(environment, quotedWords(trimmed(unit.output.substr(kProperty.size()))));
  // dataRootIn() reads its variables through this lookup. Once the manager has answered, a name
  // missing from the map is unset for the unit's player, and a value from this process must not
  // take its place: it could make another player's folder look like this one's.
  return dataRootIn([&](const char* name) -> std::string {
    if (const auto it = environment.find(name); it != environment.end()) return it->second;
    if (known || std::string_view(name) == "OBLANTO_HOME") return {};
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
  });
}

bool SystemdLoginItem::unregister(std::string& error) {
  const Result result = systemctl_({"--user", "disable", kServiceUnitName});
  if (result.status == 0) return true;
  // The text comes from the best source there is: a fixed one when systemctl gave no result, else
  // its own output, and when that is blank the status, as in "systemctl ended with status 1".
  error = result.status < 0 ? "systemctl did not run" : trimmed(result.output);
  if (error.empty()) error = "systemctl ended with status " + std::to_string(result.status);
  return false;
}

SystemdLoginItem::Result SystemdLoginItem::runSystemctl(const std::vector<std::string>& arguments) {
  const QString program = QStandardPaths::findExecutable(QStringLiteral("systemctl"));
  // An empty Result carries the default status -1, which the callers read as "did not run".
  if (program.isEmpty()) return {};
  QStringList list;
  for (const std::string& argument : arguments) list << QString::fromStdString(argument);
  QProcess process;
  // systemctl writes its complaints to the error channel; merging the two puts them into the
  // output that unregister() reports.
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, list);
  // The wait also fails when the program could not be started, so that case, a timeout and a crash
  // all end in the same empty Result.
  if (!process.waitForFinished(kSystemctlTimeoutMs) || process.exitStatus() != QProcess::NormalExit) {
    LOG_WARNING("systemctl {} did not finish", list.join(' ').toStdString());
    process.kill();
    // Gives the killed process a moment to end before the QProcess object is destroyed.
    process.waitForFinished(1000);
    return {};
  }
  return {process.exitCode(), process.readAll().toStdString()};
}

}  // namespace oblanto
