#include "groups/flingo_hub.h"

#include <QSoundEffect>
#include <QUrl>

#include <algorithm>
#include <random>

#include "base/logging/log.h"
#include "base/settings/settings.h"
#include "core/peer_address_rule.h"

namespace oblanto {
namespace {

constexpr const char* kTransitionSound = "Swipe Swoosh Transition Sound Effect Part 2.wav";

}  // namespace

FlingoHub::FlingoHub(Options options, QObject* parent) : QObject(parent), options_(std::move(options)) {}

FlingoHub::~FlingoHub() = default;

void FlingoHub::setScreen(const std::map<std::string, std::string>& txt, const ServiceEndpoint& endpoint) {
  FlingoScreenList::Context context{options_.ownSerial, settings::selectedFlingoScreen.get(),
                                    [](const std::string& a) { return isPeerAddress(QString::fromStdString(a)); }};
  const auto before = screens_.screens().size();
  const auto result = screens_.setScreen(txt, endpoint, context);
  const std::string name = result.screen ? result.screen->name.value_or("") : "";
  using Outcome = FlingoScreenList::Outcome;
  switch (result.outcome) {
    case Outcome::invalidIp: LOG_INFO("Bonjour: invalid IP: {}", name); return;
    case Outcome::offSubnet:
      LOG_WARNING("Bonjour: {} at {} is outside this player's subnets, not listed", name, endpoint.address);
      return;
    case Outcome::incomplete:
      if (screens_.screens().size() != before) emit screensChanged();
      return;
    case Outcome::added: break;
  }
  if (result.ipDiffers)
    LOG_WARNING("Bonjour: {} announces ip {}, resolved {}; the resolved address is used", name,
                txt.contains("ip") ? txt.at("ip") : "", endpoint.address);
  LOG_INFO("Bonjour add: {}", name);
  emit screensChanged();
  if (result.selects) setSelectedFlingoScreen(result.screen);
}

void FlingoHub::removeScreens(const std::string& serial) {
  if (screens_.removeSerial(serial)) emit screensChanged();
}

void FlingoHub::clearScreens() {
  if (screens_.screens().empty()) return;
  screens_.clear();
  emit screensChanged();
}

void FlingoHub::setSelectedFlingoScreen(std::optional<ScreenModel> screen) {
  selected_ = std::move(screen);
  settings::selectedFlingoScreen.set(selected_ ? selected_->ip : std::string());
  emit selectionChanged();
}

void FlingoHub::setSelectedFlingoContainer(std::string name) {
  if (name == selectedContainer_) return;
  selectedContainer_ = std::move(name);
  emit containerChanged();
}

void FlingoHub::setFlingoSettingsEnabled(bool enabled) {
  if (enabled == settingsEnabled_) return;
  settingsEnabled_ = enabled;
  emit flingoSettingsEnabledChanged();
}

void FlingoHub::playSound(float volume, bool transition) {
  if (!settings::flingoSoundActive.get() || !options_.soundFolder) return;
  std::filesystem::path file;
  std::error_code ec;
  if (transition) {
    file = *options_.soundFolder / kTransitionSound;
    if (!std::filesystem::is_regular_file(file, ec)) {
      LOG_ERROR("ERROR playing flingo sound: File not Found");
      return;
    }
  } else {
    std::vector<std::filesystem::path> entries;
    for (const auto& e : std::filesystem::directory_iterator(*options_.soundFolder / "FlingoAudio", ec))
      if (e.is_regular_file(ec)) entries.push_back(e.path());
    if (entries.empty()) {
      // An empty or unreadable folder leaves the hand-over silent.
      if (!emptyFolderReported_) LOG_ERROR("ERROR playing flingo sound: File not Found");
      emptyFolderReported_ = true;
      return;
    }
    static thread_local std::mt19937 random{std::random_device{}()};
    file = entries[std::uniform_int_distribution<std::size_t>(0, entries.size() - 1)(random)];
  }
  // The last sound's player goes with the next.
  delete sound_;
  sound_ = new QSoundEffect(this);
  connect(sound_, &QSoundEffect::statusChanged, this, [effect = sound_] {
    if (effect->status() == QSoundEffect::Error) LOG_ERROR("ERROR playing flingo sound");
  });
  sound_->setSource(QUrl::fromLocalFile(QString::fromStdString(file.string())));
  sound_->setVolume(std::clamp(volume, 0.0f, 1.0f));
  sound_->play();
}

}  // namespace oblanto
