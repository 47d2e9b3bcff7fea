/*
 * Turns the effects of a component into values a view can draw. setComponent resolves them once,
 * in design pixels, and signals the change; the colour getters then read that stored result, while
 * the hero picture and the transitions are asked of the model at each call. Without a model or the
 * effect in question, colours and picture come back empty.
 */
#include "components/component_effects.h"

#include <algorithm>
#include <cmath>

#include "components/component_view_model.h"
#include "components/model/color_from_hex.h"
#include "components/slide_content.h"

namespace oblanto {

ComponentEffects::ComponentEffects(QObject* parent) : QObject(parent) {}

ComponentViewModel* ComponentEffects::component() const { return model_.data(); }

void ComponentEffects::setComponent(ComponentViewModel* model) {
  if (model == model_) return;
  model_ = model;
  // Reset first, so that nothing of the former component stays when the new one is null or has no
  // slide.
  effects_ = {};
  designWidth_ = 1920;
  if (model_) {
    double designHeight = 1080;
    if (SlideViewModel* slide = model_->slide(); slide != nullptr && slide->slide() != nullptr) {
      const PlayNode& source = *slide->slide();
      // A design size that is not positive keeps the 1920 by 1080 fallback. A model width of 0.5
      // then resolves to 960 design pixels.
      if (source.designWidth() > 0) designWidth_ = source.designWidth();
      if (source.designHeight() > 0) designHeight = source.designHeight();
    }
    // In design pixels, like the crop rectangle the element gives.
    effects_ = EffectsItem::resolve(model_->element().effects(), model_->width() * designWidth_,
                                    model_->height() * designHeight);
  }
  emit changed();
}

QString ComponentEffects::colour(const std::string& hex, double opacity) {
  const HexColor c = colorFromHex(hex);
  // A non-finite opacity counts as 1, since clamp would let a NaN through to lround. An alpha of
  // 255 at opacity 0.5 gives 127.5, rounded to 128 and written as "80".
  const double alpha = std::clamp(static_cast<double>(c.alpha) * (std::isfinite(opacity) ? opacity : 1.0), 0.0, 255.0);
  // Alpha comes first, the #AARRGGBB order Qt reads. The field width of 2 is only a minimum, so
  // the masks below are what hold each channel to two digits.
  return QStringLiteral("#%1%2%3%4")
      .arg(static_cast<int>(std::lround(alpha)), 2, 16, QLatin1Char('0'))
      .arg(static_cast<int>(c.red & 0xFF), 2, 16, QLatin1Char('0'))
      .arg(static_cast<int>(c.green & 0xFF), 2, 16, QLatin1Char('0'))
      .arg(static_cast<int>(c.blue & 0xFF), 2, 16, QLatin1Char('0'));
}

QString ComponentEffects::backgroundColor() const {
  return effects_.background ? colour(effects_.background->color, effects_.background->opacity) : QString();
}

QString ComponentEffects::borderColor() const {
  return effects_.border ? colour(effects_.border->color, effects_.border->opacity) : QString();
}

QString ComponentEffects::shadowColor() const {
  return effects_.dropShadow ? colour(effects_.dropShadow->color, effects_.dropShadow->opacity) : QString();
}

QString ComponentEffects::innerShadowColor() const {
  return effects_.innerShadow ? colour(effects_.innerShadow->color, effects_.innerShadow->opacity) : QString();
}

QUrl ComponentEffects::heroImage() const {
  if (!effects_.hero || !model_) return {};
  return SlideContent::heroPicture(model_->slide());
}

TransitionLook ComponentEffects::transitionIn() const {
  return TransitionLook(model_ ? std::optional(model_->element().transition().in) : std::nullopt, false);
}

TransitionLook ComponentEffects::transitionOut() const {
  return TransitionLook(model_ ? std::optional(model_->element().transition().out) : std::nullopt, true);
}

}  // namespace oblanto
