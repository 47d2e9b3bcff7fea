#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include "playback/slide_view_model.h"

namespace oblanto {

// What the slide view shows of a slide model: its component models in slide order, its
// background (a colour or a picture), its in- and out-transitions, and the seam that tells the
// model the slide came on screen or left.
class SlideContent : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* slide READ slide WRITE setSlide NOTIFY slideChanged)
  Q_PROPERTY(QList<QObject*> components READ components NOTIFY componentsChanged)
  Q_PROPERTY(QString backgroundColor READ backgroundColor NOTIFY slideChanged)
  Q_PROPERTY(QUrl backgroundImage READ backgroundImage NOTIFY slideChanged)
  Q_PROPERTY(QString backgroundStyle READ backgroundStyle NOTIFY slideChanged)
  Q_PROPERTY(QVariantMap transitionIn READ transitionIn NOTIFY slideChanged)
  Q_PROPERTY(QVariantMap transitionOut READ transitionOut NOTIFY slideChanged)

 public:
  explicit SlideContent(QObject* parent = nullptr);

  QObject* slide() const { return model_.data(); }
  void setSlide(QObject* slide);
  QList<QObject*> components() const;
  // "#AARRGGBB", empty without a colour background.
  QString backgroundColor() const;
  // The picture background's file; empty without one.
  QUrl backgroundImage() const;
  // How the picture is drawn: "herolight", "herodark", "contain", "cover" or "stretch".
  QString backgroundStyle() const;
  // {type, duration (s), easing, direction}; type "noAnimation" and duration 0 without one.
  QVariantMap transitionIn() const;
  QVariantMap transitionOut() const;

  // {type, duration (s), easing, direction} of a transition; type "noAnimation" and duration 0
  // without one.
  // The picture of the slide's first hero content; empty without one.
  static QUrl heroPicture(const SlideViewModel* model);
  static QVariantMap transitionMap(const std::optional<TransitionType>& transition);

  Q_INVOKABLE void shown(double transitionDuration);
  Q_INVOKABLE void left();

  // Makes the slide view's types (SlideContent, ComponentEffects, ComponentAppearance) known to
  // QML as Oblanto.ComponentModels 1.0.
  static void registerType();

 signals:
  void slideChanged();
  void componentsChanged();

 private:
  void modelDestroyed();

  QPointer<SlideViewModel> model_;
};

}  // namespace oblanto
