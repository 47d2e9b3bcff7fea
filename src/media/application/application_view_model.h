#pragma once

#include <QTimer>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/component_view_model.h"

namespace oblanto {

class AppLauncher;
class LaunchedProgram;
class WindowKeeper;

// Runs another program, or opens a file, in front of the player while the component plays, and
// ends it when the component stops. Only the paths the setting allowedApplications lists are
// opened (none while it is empty), and never one inside the content, download and temporary
// folders: content that arrives from outside runs only what the machine allows, never code it
// brought along. A program gets the launch argument as its one argument, never through a shell;
// other files open with the desktop's default program for them, as a child of the player. The
// component draws nothing.
class ApplicationViewModel : public oblanto::ComponentViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Component models are made by the component factory.")
 public:
  ApplicationViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                       std::optional<std::string> launchPath, std::optional<std::string> launchArguments,
                       bool hidePlayer, std::optional<std::filesystem::path> mediaFolder, QObject* parent = nullptr);
  // A program still running ends with its component.
  ~ApplicationViewModel() override;

  // Stops keeping the player in front when the player is to hide, then opens the path; a program
  // this component started and that still runs comes to the front instead of starting again.
  void play() override;
  // Keeps the player in front again; ends the program and brings the player back.
  void stop() override;
  virtual void startApp();

  // The program started last, none until its start has worked.
  const LaunchedProgram* app() const { return launched_ ? app_.get() : nullptr; }
  const std::optional<std::string>& launchPath() const { return launchPath_; }
  const std::optional<std::string>& launchArguments() const { return launchArguments_; }
  bool hidePlayer() const { return hidePlayer_; }

  // The texts of a refused or failed launch (the cloud-log reports).
  static std::string refusedText(const std::string& path);
  static std::string errorText(const std::string& url, const std::string& description);

 private:
  AppLauncher& launcher() const;
  WindowKeeper* keeper() const;
  std::vector<std::filesystem::path> refusedFolders() const;
  // Brings the program's window forward once it shows, looking for a while.
  void raiseWhenShown();
  void launchFailed(const std::string& url, const std::string& description);

  std::unique_ptr<LaunchedProgram> app_;
  bool launched_ = false;
  std::optional<std::string> launchPath_;
  std::optional<std::string> launchArguments_;
  bool hidePlayer_ = true;
  std::optional<std::filesystem::path> mediaFolder_;
  bool playing_ = false;      // played since the last stop
  bool steppedBack_ = false;  // the player let other windows in front
  QTimer raiseTimer_;
  int raiseTries_ = 0;
};

}  // namespace oblanto
