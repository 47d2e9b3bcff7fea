#pragma once

// The shared state of the hand-over between players: the peer screens a controller found and the
// one it selected, and the transition sound. One for the player's life; main thread.

#include <QObject>
#include <QString>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "groups/model/flingo_screen_list.h"

class QSoundEffect;

namespace oblanto {

class FlingoHub final : public QObject {
  Q_OBJECT

 public:
  struct Options {
    std::string ownSerial;
    // The sounds of the resources: the transition sound and the folder "FlingoAudio" in it.
    std::optional<std::filesystem::path> soundFolder;
  };
  explicit FlingoHub(Options options, QObject* parent = nullptr);
  ~FlingoHub() override;

  // A resolved service from the browser.
  void setScreen(const std::map<std::string, std::string>& txt, const ServiceEndpoint& endpoint);
  void removeScreens(const std::string& serial);
  // Browsing ended: no screen is known any more.
  void clearScreens();
  const std::vector<ScreenModel>& flingoScreens() const { return screens_.screens(); }
  int screenCount() const { return static_cast<int>(screens_.screens().size()); }

  const std::optional<ScreenModel>& selectedFlingoScreen() const { return selected_; }
  // Stores the selection's ip in "selectedFlingoScreen" (empty for none).
  void setSelectedFlingoScreen(std::optional<ScreenModel> screen);

  // The container of the selected screen that the next hand-over targets; empty for none.
  const std::string& selectedFlingoContainer() const { return selectedContainer_; }
  void setSelectedFlingoContainer(std::string name);

  // Whether the choice of the peer screen is open on this screen.
  bool flingoSettingsEnabled() const { return settingsEnabled_; }
  void setFlingoSettingsEnabled(bool enabled);

  // With "flingoSoundActive" on: the transition sound (`transition`) or one of "FlingoAudio" at
  // random, at `volume` (0 to 1).
  void playSound(float volume, bool transition);

 signals:
  void screensChanged();
  void selectionChanged();
  void containerChanged();
  void flingoSettingsEnabledChanged();

 private:
  Options options_;
  FlingoScreenList screens_;
  std::optional<ScreenModel> selected_;
  std::string selectedContainer_;
  bool settingsEnabled_ = false;
  QSoundEffect* sound_ = nullptr;
  bool emptyFolderReported_ = false;
};

}  // namespace oblanto
