/*
 * Resolves the player's paths and makes missing data folders on the way. Named folders go through
 * directory(), whose base is optional, so a failure travels along the chain as none: playLogFile
 * asks playLogsDirectory, which asks directory with the application-support folder as base. Names
 * from callers pass staysInside before they are joined to a folder. The key folder has a stricter
 * path of its own, and scripts are looked up in installed folders without creating anything.
 */
#include "core/files/hb_file_management_helper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>

#include "base/atomic_file.h"
#include "base/logging/log.h"
#include "base/model/player_paths.h"
#include "base/settings/settings.h"
#include "core/identity/serial_number.h"
#include "platform/files/executable_path.h"
#include "platform/files/file_creation_time.h"
#include "platform/files/root_owned_file.h"

namespace oblanto {
namespace {

namespace fs = std::filesystem;
using Path = HBFileManagementHelper::Path;

// Looks at a link itself, not its target, so a dangling link counts as present. A query that fails
// counts as absent.
bool isPresent(const Path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// A name given by a caller stays inside its base folder.
bool staysInside(const std::string& name) {
  if (name.empty()) return false;
  const Path relative(name);
  if (relative.is_absolute()) return false;
  // Compares whole path parts, without looking at the disk: "a/../b" is refused, "a..b" passes.
  return std::none_of(relative.begin(), relative.end(), [](const Path& part) { return part == ".."; });
}

std::optional<Path> installedResources() {
  const auto exe = executablePath();
  if (!exe) return std::nullopt;
  // Two steps up from the program: /usr/bin/player leads to /usr, and from there to its share
  // folder.
  auto share = exe->parent_path().parent_path() / "share" / kBundleIdentifier;
  std::error_code ec;
  if (fs::is_directory(share, ec)) return share;
  return std::nullopt;
}

std::string localDay(TimePoint when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  // Fills our own struct, where localtime would use one shared by all threads.
  localtime_r(&seconds, &local);
  // The day takes ten characters and a terminator.
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

}  // namespace

std::optional<Path> HBFileManagementHelper::applicationSupportDirectory() {
  auto root = dataRoot();
  if (!isPresent(root) && !createDirectory(root)) return std::nullopt;
  return root;
}

std::optional<Path> HBFileManagementHelper::resourcesDirectory() { return installedResources(); }

std::optional<Path> HBFileManagementHelper::defaultContentDirectory() {
  // A variable that is set but empty counts as not set.
  if (const char* custom = std::getenv("OBLANTO_DEFAULT_CONTENT"); custom != nullptr && *custom != '\0') return Path(custom);
  if (auto resources = resourcesDirectory()) return *resources / "DefaultContent";
  return std::nullopt;
}

std::optional<Path> HBFileManagementHelper::contentDirectory() {
  if (!settings::playerisRegistered.get() && !settings::RegisteredBefore.get()) {
    auto shipped = defaultContentDirectory();
    std::error_code ec;
    // Said once: the content is looked for at every load.
    static std::atomic_flag said = ATOMIC_FLAG_INIT;
    // The flag is tested last, so it is used up only when the content really is missing; a good
    // first call leaves the message for a later one.
    if (!(shipped && fs::is_directory(*shipped, ec)) && !said.test_and_set()) {
      const auto exe = executablePath();
      LOG_ERROR("The default content is missing ({}): the player shows nothing until it is registered. It belongs in "
                "share/{}/DefaultContent beside the program's bin/ ({}), or in the folder named by OBLANTO_DEFAULT_CONTENT",
                shipped ? shipped->string() : std::string("no share/") + kBundleIdentifier + " folder", kBundleIdentifier,
                exe ? exe->string() : std::string("unknown path"));
    }
    // Returned even when the folder is missing. Only when there is no path at all does an
    // unregistered player fall through to the live folder.
    if (shipped) return shipped;
  }
  return directory(liveFolder, applicationSupportDirectory());
}

std::optional<Path> HBFileManagementHelper::directory(const std::string& name, const std::optional<Path>& base) {
  if (!base) return std::nullopt;
  if (!staysInside(name)) {
    LOG_ERROR("Refusing the folder name {:?}: it leaves its folder", name);
    return std::nullopt;
  }
  auto path = *base / name;
  // A nested name such as "a/b" works too, since createDirectory also makes the folders in
  // between.
  if (!isPresent(path) && !createDirectory(path)) return std::nullopt;
  return path;
}

std::optional<Path> HBFileManagementHelper::createFile(const std::string& name, const std::optional<Path>& base) {
  if (!base) return std::nullopt;
  if (!staysInside(name)) {
    LOG_ERROR("Refusing the file name {:?}: it leaves its folder", name);
    return std::nullopt;
  }
  auto path = *base / name;
  if (!isPresent(path)) {
    // O_EXCL: a file created meanwhile by someone else is kept as it is.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, fileAttributes);
    // open() reduces the mode by the umask, so it is set again on the descriptor: under umask 077
    // the file would otherwise stay 0600.
    if (fd >= 0) {
      ::fchmod(fd, fileAttributes);
      ::close(fd);
    }
  }
  return path;
}

std::optional<Path> HBFileManagementHelper::playLogsDirectory() {
  return directory(playLogsFolder, applicationSupportDirectory());
}

std::optional<Path> HBFileManagementHelper::tmpFilesDirectory() {
  return directory(tmpFilesFolder, applicationSupportDirectory());
}

std::optional<Path> HBFileManagementHelper::playLogFile(const std::function<std::string()>& headerRow,
                                                        const Clock& clock) {
  // The day is part of the file name, so the first call after local midnight leads to a new file.
  const auto day = localDay(clock.now());
  auto folder = playLogsDirectory();
  if (!folder) return std::nullopt;
  auto path = *folder / (getSerialNumber() + "-" + day + "_playLog.csv");
  // headerRow runs only for a missing file. Without one nothing is created and the path alone is
  // returned.
  if (!isPresent(path) && headerRow) write(headerRow(), path);
  return path;
}

std::optional<Path> HBFileManagementHelper::keyDirectory() {
  const auto path = configRoot() / "keys";
  std::error_code ec;
  if (!isPresent(path)) {
    fs::create_directories(path, ec);
    if (ec) {
      LOG_ERROR("Error trying to create directory: {}", ec.message());
      return std::nullopt;
    }
  }
  struct stat st{};
  // lstat does not follow links, so a link in this place is refused even if it points to a folder.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    LOG_ERROR("The key folder {} is not a folder", path.string());
    return std::nullopt;
  }
  // Checked at every call, not only after creation: a folder found with 0755 is brought back to
  // 0700. A new one needs this as well, since create_directories leaves its mode to the umask.
  if ((st.st_mode & 0777) != keyDirectoryAttributes && ::chmod(path.c_str(), keyDirectoryAttributes) != 0) {
    LOG_ERROR("Could not restrict the key folder {} to its owner", path.string());
    return std::nullopt;
  }
  return path;
}

bool HBFileManagementHelper::createDirectory(const Path& path) {
  // Remember which folders are new, so that only those get our permissions.
  std::vector<Path> missing;
  // Must run before the creation, after which nothing is missing. For /data/a/b with only /data
  // present it collects b, then a.
  for (auto p = path; !p.empty() && !isPresent(p); p = p.parent_path()) {
    missing.push_back(p);
    // The root is its own parent, so the walk would not get past it to an empty path.
    if (p == p.parent_path()) break;
  }
  std::error_code ec;
  fs::create_directories(path, ec);
  // The second test catches a path that exists but is no folder; when ec holds no error, the fixed
  // text is logged instead.
  if (ec || !fs::is_directory(path, ec)) {
    LOG_ERROR("Error trying to create directory: {}", ec ? ec.message() : std::string("a file of that name exists"));
    return false;
  }
  // chmod ignores the umask, so the new folders get exactly this mode.
  for (const auto& created : missing) ::chmod(created.c_str(), directoryAttributes);
  return true;
}

bool HBFileManagementHelper::write(std::string_view data, const Path& path, mode_t mode) {
  // The call returns a failure or nothing, so a value here means the write did not succeed.
  if (const auto failure = writeFileAtomically(path, data, mode)) {
    LOG_ERROR("Error trying to write to file: {}, file's path: {}", failure->reason, path.string());
    return false;
  }
  return true;
}

bool HBFileManagementHelper::removeItem(const Path& path) {
  std::error_code ec;
  // remove_all treats a missing path as success, so it has to be caught beforehand to be answered
  // with false. A dangling link passes and is removed as a link.
  if (!isPresent(path)) {
    LOG_ERROR("Error trying to remove item: No such file or directory, path: {}", path.string());
    return false;
  }
  fs::remove_all(path, ec);
  if (ec) {
    LOG_ERROR("Error trying to remove item: {}, path: {}", ec.message(), path.string());
    return false;
  }
  return true;
}

std::optional<std::vector<std::string>> HBFileManagementHelper::contentsOfDirectory(const Path& path) {
  std::error_code ec;
  std::vector<std::string> names;
  // increment(ec) reports an error where ++ would throw. An error ends the loop, and the names
  // gathered so far are dropped for none.
  for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  if (ec) {
    LOG_ERROR("Error trying to read contents of directory: {}", ec.message());
    return std::nullopt;
  }
  return names;
}

std::optional<std::vector<Path>> HBFileManagementHelper::contentsOfDirectorySortedByDate(const Path& path) {
  std::error_code ec;
  std::vector<std::pair<Path, TimePoint>> entries;
  for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with(".")) continue;
    // The date is read once per entry, before sorting, so the comparison works on values that
    // cannot change meanwhile. The smallest time stands for an unknown date and sorts to the
    // front.
    entries.emplace_back(it->path(), fileCreationTime(it->path()).value_or(TimePoint::min()));
  }
  if (ec) {
    LOG_ERROR("Error trying to read contents of directory with property keys: {}", ec.message());
    return std::nullopt;
  }
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  std::vector<Path> sorted;
  sorted.reserve(entries.size());
  for (auto& entry : entries) sorted.push_back(std::move(entry.first));
  return sorted;
}

std::optional<Path> HBFileManagementHelper::scriptPath(const std::string& name) {
  // A name such as "../x" would lead out of the script folders.
  if (!staysInside(name)) return std::nullopt;
  // Root runs these: only a package's copy, which root alone can change, will do. A release the
  // player installed itself (/opt/oblanto) belongs to the player's user, so its scripts are
  // passed over for the package's.
  std::vector<Path> folders;
  // The order of this list is the order of preference. For a program in /usr/bin the same folder
  // appears again below, which changes nothing.
  if (auto resources = resourcesDirectory()) folders.push_back(*resources / "scripts");
  for (const char* prefix : {"/usr", "/usr/local"})
    folders.push_back(Path(prefix) / "share" / kBundleIdentifier / "scripts");
  return firstFileOfRoot(folders, name + ".sh");
}

}  // namespace oblanto
