#pragma once

#include <QMetaObject>

#include <optional>
#include <string>

#include "base/model/volume_ramp.h"
#include "components/component_view_model.h"

namespace oblanto {

class VolumeState;

// The base of every component that makes sound. The output level is the component's own volume
// times the player's volume level; fades move it in steps of at most 0.1 s. Subclasses apply a
// level to their real output (player, engine, page) and report it back.
class VolumeViewModel : public oblanto::ComponentViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Component models are made by the component factory.")
  Q_PROPERTY(double volume READ volume NOTIFY volumeChanged)

 public:
  VolumeViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                  QObject* parent = nullptr);
  ~VolumeViewModel() override;

  // The content's URL (hand-over URL first) rendered as a template; the raw text when it does not
  // render; none without a URL.
  virtual std::optional<std::string> templatedURL() const;
  // Applies an output level (0...1) to the real output.
  virtual void applyVolume(float level);
  // The output's present level.
  virtual float currentVolume() const;

  using ComponentViewModel::stop;
  void stop(double seconds) override;

  // The component's own level, clamped to 0...1, reached at once or over `duration` seconds.
  void setVolume(float level, double duration);
  void fade(float from, float to, double duration);
  // Fades in when the component is shown, over its appear fade or in-transition.
  Q_INVOKABLE void fadeInOnAppear(double fadeDurationOnAppear = 0);

  float volume() const { return volume_; }
  float playerLevel() const;
  bool isFading() const { return fadeTimer_.has_value(); }

 signals:
  void volumeChanged();

 private:
  void cancelFade();
  void scheduleTick(std::size_t tick, VolumeRamp ramp);

  std::optional<PlaybackTimers::Id> fadeTimer_;
  QMetaObject::Connection volumeChanged_;
  float volume_ = 1.0f;
};

}  // namespace oblanto
