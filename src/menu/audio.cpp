/*
 * Plays each interface sound through its own `QSoundEffect`, kept in `players_`. A play by name is
 * looked up and passed to the play by sound, which makes the effect on first use, sets its volume
 * and starts it from the beginning.
 */
#include "menu/audio.h"

#include <QSoundEffect>
#include <QUrl>

#include <algorithm>

#include "base/logging/log.h"
#include "core/files/hb_file_management_helper.h"

namespace oblanto {

Audio::Audio(std::optional<std::filesystem::path> folder, QObject* parent)
    : QObject(parent), folder_(std::move(folder)) {
  // If there is no resources directory either, `folder_` stays empty and no sound can be made.
  if (!folder_) {
    if (const auto resources = HBFileManagementHelper::resourcesDirectory()) folder_ = *resources / "sounds";
  }
}

Audio::~Audio() = default;

QSoundEffect* Audio::getAudioplayer(const std::string& name, std::string_view extension) {
  const std::string file = name + "." + std::string(extension);
  std::error_code ec;
  // The error code overload makes a failed file check count as a missing file instead of throwing.
  if (!folder_ || !std::filesystem::is_regular_file(*folder_ / file, ec)) {
    LOG_WARNING("could not find resource with name{}", file);
    return nullptr;
  }
  const QUrl url = QUrl::fromLocalFile(QString::fromStdString((*folder_ / file).string()));
  auto* effect = new QSoundEffect(this);
  // A file the framework cannot read shows only once it has loaded; it is silent from then on.
  connect(effect, &QSoundEffect::statusChanged, this, [effect, url] {
    if (effect->status() == QSoundEffect::Error)
      LOG_WARNING("could not get AudioPlayer with url:{}", url.toString().toStdString());
  });
  effect->setSource(url);
  return effect;
}

void Audio::play(InterfaceSound sound, float volume) {
  Player& player = players_[static_cast<std::size_t>(sound)];
  if (!player.made) {
    // Set before the attempt, so a missing file is looked for and warned about only once.
    player.made = true;
    const InterfaceSoundFile& entry = interfaceSoundFile(sound);
    player.effect = getAudioplayer(std::string(entry.file), kInterfaceSoundExtension);
  }
  if (player.effect == nullptr || player.effect->status() == QSoundEffect::Error) return;
  // Out-of-range volumes are pulled in: 1.4 plays at 1.0.
  player.effect->setVolume(std::clamp(volume, 0.0F, 1.0F));
  // Again from the beginning, never a second copy over the first.
  if (player.effect->isPlaying()) player.effect->stop();
  player.effect->play();
}

void Audio::play(const std::string& raw, float volume) {
  if (const auto sound = interfaceSoundNamed(raw)) play(*sound, volume);
}

}  // namespace oblanto
