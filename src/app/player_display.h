#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace oblanto {

// The display settings of the first display as the root view applies them: size (a negative
// width or height means the screen's), origin, rotation in degrees and the colour filters. Read
// from the settings store again on refresh().
// Not final: QML's type registration derives from every default-constructible type it knows.
class PlayerDisplay : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The player makes the display settings of its window.")
  Q_PROPERTY(bool fullscreen READ fullscreen NOTIFY changed)
  Q_PROPERTY(double width READ width NOTIFY changed)
  Q_PROPERTY(double height READ height NOTIFY changed)
  Q_PROPERTY(double originX READ originX NOTIFY changed)
  Q_PROPERTY(double originY READ originY NOTIFY changed)
  Q_PROPERTY(double rotation READ rotation NOTIFY changed)
  Q_PROPERTY(double blur READ blur NOTIFY changed)
  Q_PROPERTY(double hueRotation READ hueRotation NOTIFY changed)
  Q_PROPERTY(double contrast READ contrast NOTIFY changed)
  Q_PROPERTY(double saturation READ saturation NOTIFY changed)
  Q_PROPERTY(double brightness READ brightness NOTIFY changed)
  // True while some filter is not neutral; the view then draws the content through the filters.
  Q_PROPERTY(bool filtered READ filtered NOTIFY changed)
 public:
  explicit PlayerDisplay(QObject* parent = nullptr);

  bool fullscreen() const;
  double width() const;
  double height() const;
  double originX() const;
  double originY() const;
  double rotation() const;
  double blur() const;
  double hueRotation() const;
  double contrast() const;
  double saturation() const;
  double brightness() const;
  bool filtered() const;

 public slots:
  void refresh() { emit changed(); }

 signals:
  void changed();
};

}  // namespace oblanto
