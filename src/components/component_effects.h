#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include "components/transition_look.h"
#include "playback/model/effects_item.h"

namespace oblanto {

class ComponentViewModel;

// The effects of one component's content element as the component view draws them: background,
// border, corner radius, rotation, mirroring, shadows, blur, crop and translucency, the hero picture, and the transitions it comes and
// goes with. Lengths are in the program's
// design pixels; the view scales them with the slide. The opacity ("alphablending") is the
// model's own `opacity`.
class ComponentEffects : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_MOC_INCLUDE("components/component_view_model.h")
  Q_PROPERTY(oblanto::ComponentViewModel* component READ component WRITE setComponent NOTIFY changed)
  Q_PROPERTY(QString backgroundColor READ backgroundColor NOTIFY changed)
  Q_PROPERTY(QString borderColor READ borderColor NOTIFY changed)
  Q_PROPERTY(double borderWidth READ borderWidth NOTIFY changed)
  Q_PROPERTY(double cornerRadius READ cornerRadius NOTIFY changed)
  Q_PROPERTY(double rotationX READ rotationX NOTIFY changed)
  Q_PROPERTY(double rotationY READ rotationY NOTIFY changed)
  Q_PROPERTY(double rotationZ READ rotationZ NOTIFY changed)
  Q_PROPERTY(bool mirrorX READ mirrorX NOTIFY changed)
  Q_PROPERTY(bool mirrorY READ mirrorY NOTIFY changed)
  Q_PROPERTY(bool hasShadow READ hasShadow NOTIFY changed)
  Q_PROPERTY(QString shadowColor READ shadowColor NOTIFY changed)
  Q_PROPERTY(double shadowBlur READ shadowBlur NOTIFY changed)
  Q_PROPERTY(double shadowOffsetX READ shadowOffsetX NOTIFY changed)
  Q_PROPERTY(double shadowOffsetY READ shadowOffsetY NOTIFY changed)
  Q_PROPERTY(bool hasInnerShadow READ hasInnerShadow NOTIFY changed)
  Q_PROPERTY(QString innerShadowColor READ innerShadowColor NOTIFY changed)
  Q_PROPERTY(double innerShadowBlur READ innerShadowBlur NOTIFY changed)
  Q_PROPERTY(double innerShadowOffsetX READ innerShadowOffsetX NOTIFY changed)
  Q_PROPERTY(double innerShadowOffsetY READ innerShadowOffsetY NOTIFY changed)
  Q_PROPERTY(double blur READ blur NOTIFY changed)
  Q_PROPERTY(double designWidth READ designWidth NOTIFY changed)
  // "crop": the content drawn at the render size, of which only the crop rectangle shows.
  Q_PROPERTY(bool hasCrop READ hasCrop NOTIFY changed)
  Q_PROPERTY(double renderWidth READ renderWidth NOTIFY changed)
  Q_PROPERTY(double renderHeight READ renderHeight NOTIFY changed)
  Q_PROPERTY(double cropX READ cropX NOTIFY changed)
  Q_PROPERTY(double cropY READ cropY NOTIFY changed)
  Q_PROPERTY(double cropWidth READ cropWidth NOTIFY changed)
  Q_PROPERTY(double cropHeight READ cropHeight NOTIFY changed)
  // "translucent": a light blur of what lies behind the component.
  Q_PROPERTY(bool translucent READ translucent NOTIFY changed)
  // "hero": the hero picture of the component's slide behind it, lightened; empty without one.
  Q_PROPERTY(QUrl heroImage READ heroImage NOTIFY changed)
  // The element's in- and out-transition.
  Q_PROPERTY(oblanto::TransitionLook transitionIn READ transitionIn NOTIFY changed)
  Q_PROPERTY(oblanto::TransitionLook transitionOut READ transitionOut NOTIFY changed)

 public:
  explicit ComponentEffects(QObject* parent = nullptr);

  ComponentViewModel* component() const;
  void setComponent(ComponentViewModel* component);
  const EffectsItem& effects() const { return effects_; }

  // "#AARRGGBB"; "" without the effect.
  QString backgroundColor() const;
  QString borderColor() const;
  double borderWidth() const { return effects_.border ? effects_.border->size : 0; }
  double cornerRadius() const { return effects_.cornerRadius.value_or(0); }
  double rotationX() const { return effects_.rotation ? effects_.rotation->x : 0; }
  double rotationY() const { return effects_.rotation ? effects_.rotation->y : 0; }
  double rotationZ() const { return effects_.rotation ? effects_.rotation->z : 0; }
  bool mirrorX() const { return effects_.mirror && effects_.mirror->x; }
  bool mirrorY() const { return effects_.mirror && effects_.mirror->y; }
  bool hasShadow() const { return effects_.dropShadow.has_value(); }
  QString shadowColor() const;
  double shadowBlur() const { return effects_.dropShadow ? effects_.dropShadow->blur : 0; }
  double shadowOffsetX() const { return effects_.dropShadow ? effects_.dropShadow->offsetX : 0; }
  double shadowOffsetY() const { return effects_.dropShadow ? effects_.dropShadow->offsetY : 0; }
  bool hasInnerShadow() const { return effects_.innerShadow.has_value(); }
  QString innerShadowColor() const;
  double innerShadowBlur() const { return effects_.innerShadow ? effects_.innerShadow->blur : 0; }
  double innerShadowOffsetX() const { return effects_.innerShadow ? effects_.innerShadow->offsetX : 0; }
  double innerShadowOffsetY() const { return effects_.innerShadow ? effects_.innerShadow->offsetY : 0; }
  double blur() const { return effects_.blur.value_or(0); }
  // The width of the program the lengths are given in (1920 when the slide sets none).
  double designWidth() const { return designWidth_; }
  bool hasCrop() const { return effects_.cropEffect.has_value(); }
  double renderWidth() const { return effects_.cropEffect ? effects_.cropEffect->renderWidth : 0; }
  double renderHeight() const { return effects_.cropEffect ? effects_.cropEffect->renderHeight : 0; }
  double cropX() const { return effects_.cropEffect ? effects_.cropEffect->cropX : 0; }
  double cropY() const { return effects_.cropEffect ? effects_.cropEffect->cropY : 0; }
  double cropWidth() const { return effects_.cropEffect ? effects_.cropEffect->cropWidth : 0; }
  double cropHeight() const { return effects_.cropEffect ? effects_.cropEffect->cropHeight : 0; }
  bool translucent() const { return effects_.translucent; }
  QUrl heroImage() const;
  TransitionLook transitionIn() const;
  TransitionLook transitionOut() const;

  // A colour text with an opacity on top of its own alpha, as "#AARRGGBB".
  static QString colour(const std::string& hex, double opacity);

 signals:
  void changed();

 private:
  QPointer<ComponentViewModel> model_;
  EffectsItem effects_;
  double designWidth_ = 1920;
};

}  // namespace oblanto
