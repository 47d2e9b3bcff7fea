#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include "playback/slide_view_model.h"

namespace oblanto {

// What the slide view shows of a slide model: its component models in slide order, its
// background colour, and the seam that tells the model the slide came on screen or left.
class SlideContent : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* slide READ slide WRITE setSlide NOTIFY slideChanged)
  Q_PROPERTY(QList<QObject*> components READ components NOTIFY componentsChanged)
  Q_PROPERTY(QString backgroundColor READ backgroundColor NOTIFY slideChanged)

 public:
  explicit SlideContent(QObject* parent = nullptr);

  QObject* slide() const { return model_.data(); }
  void setSlide(QObject* slide);
  QList<QObject*> components() const;
  // "#AARRGGBB", empty without a colour background.
  QString backgroundColor() const;

  Q_INVOKABLE void shown(double transitionDuration);
  Q_INVOKABLE void left();

  // Makes SlideContent known to QML as Oblanto.ComponentModels 1.0.
  static void registerType();

 signals:
  void slideChanged();
  void componentsChanged();

 private:
  QPointer<SlideViewModel> model_;
};

}  // namespace oblanto
