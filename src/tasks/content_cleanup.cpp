/*
 * Deletes the content group folders the server no longer assigns and stores the display groups it
 * does assign. A clean-up first cancels the downloads of dropped groups, then removes their
 * folders on the download side and on the played side, where a deletion also reloads playback. An
 * assignment of no groups goes on to clear the data folder itself, sparing the names gathered in
 * the constructor. Both directory passes collect what has to go before deleting it, and an entry
 * that cannot be removed is logged without stopping the rest.
 */
#include "tasks/content_cleanup.h"

#include <algorithm>

#include "base/logging/log.h"
#include "base/model/player_paths.h"
#include "base/text.h"
#include "core/files/display_groups_file.h"
#include "core/files/hb_file_management_helper.h"
#include "tasks/hb_task_handler.h"

namespace oblanto {
namespace fs = std::filesystem;

namespace {

std::vector<std::string> lowerCased(std::initializer_list<const char*> names) {
  std::vector<std::string> out;
  for (const char* name : names) out.push_back(lowerAscii(name));
  return out;
}

}  // namespace

const std::vector<std::string> ContentCleanup::kAlwaysKeptNames = lowerCased(
    {HBFileManagementHelper::externalFolder, HBFileManagementHelper::liveFolder, "sync",
     HBFileManagementHelper::tmpFilesFolder, HBFileManagementHelper::playLogsFolder,
     HBFileManagementHelper::settingsFolder, HBFileManagementHelper::vpnFolder, "keys", "logs", "defaultcontent",
     // The running player's own: without its lock a second player could start beside it.
     kInstanceLockName, kWebStorageFolder, kProxyStoreName});

ContentCleanup::ContentCleanup(Folders folders, std::vector<std::string> extraKeptNames)
    : folders_(std::move(folders)), keptNames_(kAlwaysKeptNames) {
  // Lower-cased like the built-in names, because the root clean-up lowers an entry's name before
  // it looks it up here.
  for (auto& name : extraKeptNames) keptNames_.push_back(lowerAscii(name));
}

bool ContentCleanup::readDisplayGroup(const std::optional<std::vector<std::string>>& displaygroups) const {
  if (!displaygroups) return false;
  std::error_code ec;
  fs::create_directories(folders_.settings, ec);
  if (ec) return false;
  const fs::path folder = folders_.settings / "adscheduler";
  // A plain file of that name would stand in the way of the folder, so it is removed first.
  if (fs::exists(folder, ec) && !fs::is_directory(folder, ec)) fs::remove(folder, ec);
  if (!fs::exists(folder, ec)) fs::create_directories(folder, ec);
  const fs::path file = DisplayGroupsFile::in(folders_.settings);
  // A missing or unusable file holds no groups, as its readers take it: an empty answer leaves it.
  if (DisplayGroupsFile::read(file).value_or(std::vector<std::string>{}) == *displaygroups) return false;
  return DisplayGroupsFile::write(file, *displaygroups);  // a failure is left unreported
}

void ContentCleanup::cleanContentRootDirectoryAndSubdirectories(
    const std::optional<std::vector<std::string>>& contentgroups, HBTaskHandler& handler, bool registeredBefore,
    const std::function<void()>& reload) const {
  // An absent list is not an empty one: absent deletes nothing, while empty drops all groups and
  // clears the data folder too.
  if (!contentgroups) {
    if (contentgroupsMissing_.failed(1)) LOG_ERROR("Could not read a contentgroups array from the cloud.");
    return;
  }
  contentgroupsMissing_.cleared();
  // Cancelled before the folders go, and the call waits for it, so a dropped download is told to
  // stop before its files are deleted. The group names are matched against the downloads' taskids.
  handler.cancelDownloadsExcept(*contentgroups, "download canceled");
  cleanContentGroupDirectory(folders_.sync, *contentgroups, registeredBefore);
  // The deletion stands to the left of the && so that it runs even when no `reload` is given.
  if (cleanContentGroupDirectory(folders_.live, *contentgroups, registeredBefore) && reload) reload();
  if (contentgroups->empty()) cleanContentRootDirectory();
}

bool ContentCleanup::cleanContentGroupDirectory(const fs::path& folder, const std::vector<std::string>& assigned,
                                                bool registeredBefore) {
  if (!registeredBefore) return false;
  // The error_code forms throughout: this runs on the heartbeat's thread, where a folder that
  // changes or goes while it is read must not end the player.
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    LOG_ERROR("could not read content group directory: {}", ec.message());
    return false;
  }
  std::vector<fs::path> unassigned;
  // An error in increment() makes the iterator the end one, so the loop stops and what was
  // collected up to then is still deleted.
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Matched by exact case, and loose files count like folders: with "a" and "b" assigned, an
    // entry "c" or "A" is deleted.
    if (std::find(assigned.begin(), assigned.end(), name) == assigned.end()) unassigned.push_back(it->path());
  }
  if (ec) LOG_ERROR("could not read content group directory: {}", ec.message());
  bool deleted = false;
  for (const auto& path : unassigned) {
    LOG_INFO("will delete content group: {}", path.filename().string());
    std::error_code removeError;
    fs::remove_all(path, removeError);
    if (removeError) {
      LOG_ERROR("error trying to remove content group: {}", removeError.message());
    } else {
      deleted = true;
    }
  }
  return deleted;
}

void ContentCleanup::cleanContentRootDirectory() const {
  if (folders_.applicationSupport.empty()) return;
  std::error_code ec;
  fs::directory_iterator it(folders_.applicationSupport, ec);
  if (ec) {
    LOG_ERROR("error trying to read contents of documents directory: {}", ec.message());
    return;
  }
  std::vector<fs::path> unknown;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    const std::string name = lowerAscii(it->path().filename().string());
    if (std::find(keptNames_.begin(), keptNames_.end(), name) == keptNames_.end()) unknown.push_back(it->path());
  }
  if (ec) LOG_ERROR("error trying to read contents of documents directory: {}", ec.message());
  for (const auto& path : unknown) {
    std::error_code removeError;
    fs::remove_all(path, removeError);
    if (removeError) LOG_ERROR("error trying to clean up directory: {}", removeError.message());
  }
}

}  // namespace oblanto
