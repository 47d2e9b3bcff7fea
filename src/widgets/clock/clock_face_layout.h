#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace oblanto {

// The sizes, places and colours of one analogue clock face in a frame, for the view to bind: the
// face circle, the three hands, the dial marks, the centre cap and the numerals of style 3. None of
// it depends on the time.
class ClockFaceLayout : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int style READ style WRITE setStyle NOTIFY changed)
  Q_PROPERTY(double frameWidth READ frameWidth WRITE setFrameWidth NOTIFY changed)
  Q_PROPERTY(double frameHeight READ frameHeight WRITE setFrameHeight NOTIFY changed)
  Q_PROPERTY(double diameter READ diameter NOTIFY changed)
  Q_PROPERTY(double centerX READ centerX NOTIFY changed)
  Q_PROPERTY(double centerY READ centerY NOTIFY changed)
  Q_PROPERTY(double minuteLength READ minuteLength NOTIFY changed)
  Q_PROPERTY(double minuteThickness READ minuteThickness NOTIFY changed)
  Q_PROPERTY(double hourLength READ hourLength NOTIFY changed)
  Q_PROPERTY(double hourThickness READ hourThickness NOTIFY changed)
  Q_PROPERTY(double secondLength READ secondLength NOTIFY changed)
  Q_PROPERTY(double secondThickness READ secondThickness NOTIFY changed)
  Q_PROPERTY(double minuteRadius READ minuteRadius NOTIFY changed)
  Q_PROPERTY(double hourRadius READ hourRadius NOTIFY changed)
  Q_PROPERTY(double secondRadius READ secondRadius NOTIFY changed)
  Q_PROPERTY(QString handColour READ handColour NOTIFY changed)
  Q_PROPERTY(QString secondHandColour READ secondHandColour NOTIFY changed)
  // Groups of marks: {count, start, length, width, round, colour} (see DialMarks).
  Q_PROPERTY(QVariantList marks READ marks NOTIFY changed)
  // Discs over the centre, bottom first: {diameter, colour}.
  Q_PROPERTY(QVariantList cap READ cap NOTIFY changed)
  // Centres of the numerals 1 ... 12 in the frame (points); empty but for style 3.
  Q_PROPERTY(QVariantList numerals READ numerals NOTIFY changed)
  Q_PROPERTY(double numeralFontSize READ numeralFontSize NOTIFY changed)

 public:
  explicit ClockFaceLayout(QObject* parent = nullptr);

  int style() const { return style_; }
  void setStyle(int style);
  double frameWidth() const { return w_; }
  void setFrameWidth(double w);
  double frameHeight() const { return h_; }
  void setFrameHeight(double h);

  double diameter() const;
  double centerX() const;
  double centerY() const;
  double minuteLength() const;
  double minuteThickness() const;
  double hourLength() const;
  double hourThickness() const;
  double secondLength() const;
  double secondThickness() const;
  double minuteRadius() const;
  double hourRadius() const;
  double secondRadius() const;
  QString handColour() const;
  QString secondHandColour() const;
  QVariantList marks() const;
  QVariantList cap() const;
  QVariantList numerals() const;
  double numeralFontSize() const;

 signals:
  void changed();

 private:
  int style_ = 1;
  double w_ = 0, h_ = 0;
};

}  // namespace oblanto
