#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include "components/slide_component_list.h"
#include "components/transition_look.h"
#include "playback/slide_view_model.h"

namespace oblanto {

// What the slide view shows of a slide model: its component models in slide order, its
// background (a colour or a picture), its in- and out-transitions, and the seam that tells the
// model the slide came on screen or left.
class SlideContent : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(oblanto::SlideViewModel* slide READ slide WRITE setSlide NOTIFY slideChanged)
  // A list model; typed as an object so that QML tools need no item-model module to read it.
  Q_PROPERTY(QObject* components READ components CONSTANT)
  Q_PROPERTY(QString backgroundColor READ backgroundColor NOTIFY slideChanged)
  Q_PROPERTY(QUrl backgroundImage READ backgroundImage NOTIFY slideChanged)
  Q_PROPERTY(QString backgroundStyle READ backgroundStyle NOTIFY slideChanged)
  Q_PROPERTY(bool backgroundFromEffect READ backgroundFromEffect NOTIFY slideChanged)
  Q_PROPERTY(oblanto::TransitionLook transitionIn READ transitionIn NOTIFY slideChanged)
  Q_PROPERTY(oblanto::TransitionLook transitionOut READ transitionOut NOTIFY slideChanged)

 public:
  explicit SlideContent(QObject* parent = nullptr);

  SlideViewModel* slide() const { return model_.data(); }
  void setSlide(SlideViewModel* slide);
  // The component models in slide order, row by row as they come and go.
  SlideComponentList* components() { return &components_; }
  // "#AARRGGBB", empty without a colour background.
  QString backgroundColor() const;
  // The picture background's file; empty without one.
  QUrl backgroundImage() const;
  // How the picture is drawn: "herolight", "herodark", "contain", "cover" or "stretch".
  QString backgroundStyle() const;
  // The picture comes from a picture effect of the slide: a file that cannot be read as a picture
  // shows nothing, where the slide's own hero picture shows its translucent stand-in.
  bool backgroundFromEffect() const;
  // No motion and no time without one.
  TransitionLook transitionIn() const;
  TransitionLook transitionOut() const;

  // How this slide takes over from the one leaving its layer: "cover", "push" or "dissolve" (see
  // SlideHandover).
  Q_INVOKABLE QString handoverFrom(oblanto::SlideContent* leaving) const;

  // The picture of the slide's first hero content that names one, whether or not its file is
  // there; empty without one.
  static QUrl heroPicture(const SlideViewModel* model);

  Q_INVOKABLE void shown(double transitionDuration, double changeDuration);
  Q_INVOKABLE void left();

 signals:
  void slideChanged();

 private:
  void modelDestroyed();

  QPointer<SlideViewModel> model_;
  SlideComponentList components_{this};
};

}  // namespace oblanto
