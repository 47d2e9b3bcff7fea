#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace oblanto {

// The display settings of the first display as the root view applies them: size (a negative
// width or height means the screen's), origin, rotation in degrees and the colour filters. Read
// again whenever the settings file changes (a task, a hand edit) and on refresh(); the views hear
// of a change only when a value changed.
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
  // The hue rotation as a part of a full turn, from 0 up to 1, as the hue filter takes it.
  Q_PROPERTY(double hueTurn READ hueTurn NOTIFY changed)
  Q_PROPERTY(double contrast READ contrast NOTIFY changed)
  Q_PROPERTY(double saturation READ saturation NOTIFY changed)
  Q_PROPERTY(double brightness READ brightness NOTIFY changed)
  // True while some filter is not neutral; the view then draws the content through the filters.
  Q_PROPERTY(bool filtered READ filtered NOTIFY changed)
 public:
  explicit PlayerDisplay(QObject* parent = nullptr);

  bool fullscreen() const { return values_.fullscreen; }
  double width() const { return values_.width; }
  double height() const { return values_.height; }
  double originX() const { return values_.originX; }
  double originY() const { return values_.originY; }
  double rotation() const { return values_.rotation; }
  double blur() const { return values_.blur; }
  double hueRotation() const { return values_.hueRotation; }
  double hueTurn() const;
  double contrast() const { return values_.contrast; }
  double saturation() const { return values_.saturation; }
  double brightness() const { return values_.brightness; }
  bool filtered() const;

 public slots:
  void refresh();

 signals:
  void changed();

 private:
  struct Values {
    bool fullscreen = true;
    double width = -1;
    double height = -1;
    double originX = 0;
    double originY = 0;
    double rotation = 0;
    double blur = 0;
    double hueRotation = 0;
    double contrast = 1;
    double saturation = 1;
    double brightness = 0;
    friend bool operator==(const Values&, const Values&) = default;
  };
  static Values read();

  Values values_;
};

}  // namespace oblanto
