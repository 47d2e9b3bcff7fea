#include "media/application/application_view_model.h"

#include <unistd.h>

#include <QDir>
#include <QStandardPaths>
#include <QUrl>

#include <mutex>
#include <utility>

#include "base/logging/cloud_log.h"
#include "base/logging/log.h"
#include "base/settings/settings.h"
#include "components/component_services.h"
#include "core/files/hb_file_management_helper.h"
#include "core/main_thread.h"
#include "media/application/model/launch_rules.h"
#include "platform/launcher/app_launcher.h"
#include "platform/window_keeper.h"
#include "playback/play_control.h"

namespace oblanto {
namespace {

namespace fs = std::filesystem;

constexpr int kRaiseIntervalMs = 250;
constexpr int kRaiseTries = 40;  // a program's first window may take a while to show

bool isProgram(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

void addFolder(std::vector<fs::path>& folders, const std::optional<fs::path>& folder) {
  if (folder && !folder->empty()) folders.push_back(*folder);
}

}  // namespace

ApplicationViewModel::ApplicationViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                                           std::optional<std::string> launchPath,
                                           std::optional<std::string> launchArguments, bool hidePlayer,
                                           std::optional<fs::path> mediaFolder, QObject* parent)
    : ComponentViewModel(std::move(content), std::move(ref), control, parent),
      launchPath_(std::move(launchPath)),
      launchArguments_(std::move(launchArguments)),
      hidePlayer_(hidePlayer),
      mediaFolder_(std::move(mediaFolder)) {
  raiseTimer_.setInterval(kRaiseIntervalMs);
  connect(&raiseTimer_, &QTimer::timeout, this, [this] {
    const bool raised = app_ && launcher().raiseWindowsOf(*app_);
    if (raised || ++raiseTries_ >= kRaiseTries || !app_ || !app_->isRunning()) raiseTimer_.stop();
  });
}

ApplicationViewModel::~ApplicationViewModel() = default;

std::string ApplicationViewModel::refusedText(const std::string& path) {
  return "Error launching App: " + path + ": not allowed on this player";
}

std::string ApplicationViewModel::errorText(const std::string& url, const std::string& description) {
  return "Error launching App: " + url + ": " + description;
}

AppLauncher& ApplicationViewModel::launcher() const { return *ComponentServices::of(control()).appLauncher; }

WindowKeeper* ApplicationViewModel::keeper() const { return ComponentServices::of(control()).windowKeeper; }

void ApplicationViewModel::play() {
  runOnMainSync([this] {
    playing_ = true;
    if (hidePlayer_) {
      if (WindowKeeper* k = keeper()) k->stopKeepInFront();
    }
    startApp();
  });
}

void ApplicationViewModel::stop() {
  runOnMainSync([this] {
    raiseTimer_.stop();
    // A component that never played (a slide made ahead, stopped unshown) leaves the player's
    // window to the one that did.
    if (!std::exchange(playing_, false)) return;
    WindowKeeper* k = keeper();
    if (k) k->startKeepInFront();
    // Also a program whose start has not been confirmed yet.
    const bool ended = app_ && app_->isRunning();
    if (app_) app_->forceTerminate();
    // The player came back to the front also when nothing of its own was in front of it.
    if ((ended || steppedBack_) && k) k->activatePlayer();
    steppedBack_ = false;
  });
}

std::vector<fs::path> ApplicationViewModel::refusedFolders() const {
  std::vector<fs::path> folders;
  const auto& env = control().environment();
  addFolder(folders,
            env.contentDirectory ? std::optional(env.contentDirectory()) : HBFileManagementHelper::contentDirectory());
  addFolder(folders, HBFileManagementHelper::defaultContentDirectory());
  // The downloads, the played content, the media cache, the temporary files and the settings.
  addFolder(folders, HBFileManagementHelper::applicationSupportDirectory());
  addFolder(folders, mediaFolder_);
  addFolder(folders, fs::path(QDir::tempPath().toStdString()));
  for (const char* shared : {"/tmp", "/var/tmp", "/dev/shm"}) folders.emplace_back(shared);
  const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  // Without a downloads folder of its own Qt names the home folder, which is not one.
  if (!downloads.isEmpty() && QDir(downloads) != QDir::home()) folders.emplace_back(downloads.toStdString());
  return folders;
}

void ApplicationViewModel::startApp() {
  if (!launchPath_) return;
  const fs::path path(*launchPath_);
  std::error_code ec;
  if (path.empty()) return;
  // The server hears nothing of it; the shop's log says why nothing came in front.
  if (!fs::exists(path, ec)) {
    LOG_WARNING("application component {}: {} is not opened: there is no such file on this player", id(), *launchPath_);
    return;
  }
  const std::string url =
      QUrl::fromLocalFile(QString::fromStdString(*launchPath_)).toString(QUrl::FullyEncoded).toStdString();

  if (const auto why = launchRefusal(path, refusedFolders(), settings::allowedApplications.get())) {
    LOG_WARNING("application component {}: {} is not opened: {}", id(), *launchPath_, *why);
    DDLogCloud(refusedText(*launchPath_), LogLevel::failure);
    return;
  }

  static std::once_flag focusWarning;
  if (!launcher().hasFocusControl())
    std::call_once(focusWarning, [] {
      LOG_WARNING("this display server gives no focus control: programs of application components and the "
                  "player are not brought to the front");
    });

  if (WindowKeeper* k = keeper()) {
    k->letOthersInFront(hidePlayer_);
    steppedBack_ = true;
  }

  // Opening again brings the running program to the front.
  if (app_ && app_->isRunning()) {
    raiseTries_ = 0;
    raiseTimer_.start();
    if (launcher().raiseWindowsOf(*app_)) raiseTimer_.stop();
    return;
  }

  raiseTimer_.stop();
  launched_ = false;
  auto started = [this, url](std::optional<std::string> error) {
    if (error) {
      launchFailed(url, *error);
      return;
    }
    LOG_DEBUG("Launched App: {}", url);
    launched_ = true;
    raiseTries_ = 0;
    raiseTimer_.start();
  };
  // A document opens with the desktop's program for it, started as a child too: it ends with
  // the component.
  app_ = isProgram(path) ? launcher().start(path, launchArguments_, std::move(started))
                         : launcher().open(path, std::move(started));
}

void ApplicationViewModel::launchFailed(const std::string& url, const std::string& description) {
  DDLogCloud(errorText(url, description), LogLevel::failure);
  launched_ = false;
}

}  // namespace oblanto
