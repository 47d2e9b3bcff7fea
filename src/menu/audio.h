#pragma once

#include <QObject>

#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "menu/model/interface_sound.h"

class QSoundEffect;

namespace oblanto {

// The interface sounds: one player per sound, made on its first play from the file in the sounds
// folder and kept. A sound played again while it sounds starts over; different sounds may sound
// together. A missing or unreadable file is reported once and the sound stays silent. Main thread.
class Audio final : public QObject {
  Q_OBJECT

 public:
  // `folder` holds the sound files; none: the shipped "sounds" of the player's resources.
  explicit Audio(std::optional<std::filesystem::path> folder = std::nullopt, QObject* parent = nullptr);
  ~Audio() override;

  // At `volume` (0 to 1, the player's "volumeLevel" at the time of the play).
  void play(InterfaceSound sound, float volume);
  // By a notification's name; any other text plays nothing.
  void play(const std::string& raw, float volume);

 private:
  struct Player {
    bool made = false;  // tried once, whatever came of it
    QSoundEffect* effect = nullptr;
  };
  QSoundEffect* getAudioplayer(const std::string& name, std::string_view extension);

  std::optional<std::filesystem::path> folder_;
  std::array<Player, kInterfaceSounds.size()> players_;
};

}  // namespace oblanto
