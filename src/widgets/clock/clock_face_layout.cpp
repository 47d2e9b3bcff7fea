/*
 * Turns a style number and a frame size into the numbers and colours a QML view binds to. Nothing
 * derived is cached: the getters ask the clock face model again from the three stored inputs, so
 * their results cannot go stale. The setters write these inputs, and a new value emits the one
 * shared signal, upon which the bindings read their properties again.
 */
#include "widgets/clock/clock_face_layout.h"

#include <QPointF>
#include <QVariantMap>

#include "widgets/clock/model/clock_face.h"

namespace oblanto {

ClockFaceLayout::ClockFaceLayout(QObject* parent) : QObject(parent) {}

void ClockFaceLayout::setStyle(int style) {
  // An equal value returns early, since the signal makes the bound properties compute again.
  if (style_ == style) return;
  style_ = style;
  emit changed();
}

void ClockFaceLayout::setFrameWidth(double w) {
  if (w_ == w) return;
  w_ = w;
  emit changed();
}

void ClockFaceLayout::setFrameHeight(double h) {
  if (h_ == h) return;
  h_ = h;
  emit changed();
}

// A frame of 300 x 270 gives the diameter 270 and the centre (150, 135).
double ClockFaceLayout::diameter() const { return clockFace(w_, h_).diameter; }
double ClockFaceLayout::centerX() const { return clockFace(w_, h_).centerX; }
double ClockFaceLayout::centerY() const { return clockFace(w_, h_).centerY; }
// Goes through diameter(), so the hands follow the smaller side of the frame: 300 x 270 gives 270
// / 2.7 = 100.
double ClockFaceLayout::minuteLength() const { return clockHandShapes(diameter()).minute.length; }
double ClockFaceLayout::minuteThickness() const { return clockHandShapes(diameter()).minute.thickness; }
double ClockFaceLayout::hourLength() const { return clockHandShapes(diameter()).hour.length; }
double ClockFaceLayout::hourThickness() const { return clockHandShapes(diameter()).hour.thickness; }
double ClockFaceLayout::secondLength() const { return clockHandShapes(diameter()).second.length; }
double ClockFaceLayout::secondThickness() const { return clockHandShapes(diameter()).second.thickness; }
double ClockFaceLayout::minuteRadius() const { return clockHandShapes(diameter()).minute.cornerRadius; }
double ClockFaceLayout::hourRadius() const { return clockHandShapes(diameter()).hour.cornerRadius; }
double ClockFaceLayout::secondRadius() const { return clockHandShapes(diameter()).second.cornerRadius; }
QString ClockFaceLayout::handColour() const { return QString::fromStdString(clockHandColours(style_).hands); }
QString ClockFaceLayout::secondHandColour() const { return QString::fromStdString(clockHandColours(style_).second); }

QVariantList ClockFaceLayout::marks() const {
  QVariantList out;
  // The order of the groups is kept, because later ones are drawn over earlier ones.
  for (const DialMarks& m : dialMarks(style_, w_, h_)) {
    out.append(QVariantMap{{QStringLiteral("count"), m.count},
                           {QStringLiteral("start"), m.start},
                           {QStringLiteral("length"), m.length},
                           {QStringLiteral("width"), m.width},
                           {QStringLiteral("round"), m.round},
                           {QStringLiteral("colour"), QString::fromStdString(m.colour)}});
  }
  return out;
}

QVariantList ClockFaceLayout::cap() const {
  QVariantList out;
  for (const CapDisc& disc : centreCap(style_, diameter()))
    out.append(QVariantMap{{QStringLiteral("diameter"), disc.diameter},
                           {QStringLiteral("colour"), QString::fromStdString(disc.colour)}});
  return out;
}

QVariantList ClockFaceLayout::numerals() const {
  QVariantList out;
  if (style_ != 3) return out;
  const ClockFace face = clockFace(w_, h_);
  // The offsets count from the centre of the face, so the centre is added to get frame
  // coordinates. At 240 x 240 the radius is 240 / 2.4 = 100, which puts the "3" at (220, 120).
  for (const Offset& o : numeralOffsets(face.diameter)) out.append(QPointF(face.centerX + o.x, face.centerY + o.y));
  return out;
}

// The namespace is needed here: the bare name would find this method, which takes no argument.
double ClockFaceLayout::numeralFontSize() const { return oblanto::numeralFontSize(diameter()); }

}  // namespace oblanto
