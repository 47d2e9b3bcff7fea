/*
 * Lets QML write a gauge's data and frame as properties and read back the sizes computed from
 * them. A changed input emits inputChanged, which leads to update(); that replaces layout_ and
 * emits layoutChanged, the signal the output properties share. The getters just read layout_, so
 * between two updates they agree with one another.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "widgets/weather/model/range_gauge.h"

namespace oblanto {

// The sizes and places of one range gauge row (GaugeRow, GaugeView) for its data and frame, as
// the views bind them.
class RangeGaugeLayout : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool hasValue MEMBER hasValue_ NOTIFY inputChanged)
  Q_PROPERTY(double value MEMBER value_ NOTIFY inputChanged)
  Q_PROPERTY(double minimunValue MEMBER minimunValue_ NOTIFY inputChanged)
  Q_PROPERTY(double maximimValue MEMBER maximimValue_ NOTIFY inputChanged)
  Q_PROPERTY(double minimunTrackValue MEMBER minimunTrackValue_ NOTIFY inputChanged)
  Q_PROPERTY(double maximimTrackValue MEMBER maximimTrackValue_ NOTIFY inputChanged)
  Q_PROPERTY(double rowWidth MEMBER rowWidth_ NOTIFY inputChanged)
  Q_PROPERTY(double rowHeight MEMBER rowHeight_ NOTIFY inputChanged)

  Q_PROPERTY(double labelWidth READ labelWidth NOTIFY layoutChanged)
  Q_PROPERTY(double fontSize READ fontSize NOTIFY layoutChanged)
  Q_PROPERTY(double areaWidth READ areaWidth NOTIFY layoutChanged)
  Q_PROPERTY(double areaHeight READ areaHeight NOTIFY layoutChanged)
  Q_PROPERTY(double rowX READ rowX NOTIFY layoutChanged)
  Q_PROPERTY(double barX READ barX NOTIFY layoutChanged)
  Q_PROPERTY(double barWidth READ barWidth NOTIFY layoutChanged)
  Q_PROPERTY(QString minimumLabel READ minimumLabel NOTIFY layoutChanged)
  Q_PROPERTY(QString maximumLabel READ maximumLabel NOTIFY layoutChanged)
  // Entries of position (0 ... 1 along the bar) and colour.
  Q_PROPERTY(QVariantList colours READ colours NOTIFY layoutChanged)
  Q_PROPERTY(bool hasKnob READ hasKnob NOTIFY layoutChanged)
  Q_PROPERTY(double knobX READ knobX NOTIFY layoutChanged)

 public:
  explicit RangeGaugeLayout(QObject* parent = nullptr);

  double labelWidth() const { return layout_.labelWidth; }
  double fontSize() const { return layout_.fontSize; }
  double areaWidth() const { return layout_.areaWidth; }
  double areaHeight() const { return layout_.areaHeight; }
  double rowX() const { return layout_.rowX; }
  double barX() const { return layout_.barX; }
  double barWidth() const { return layout_.barWidth; }
  QString minimumLabel() const { return QString::fromStdString(layout_.minimumLabel); }
  QString maximumLabel() const { return QString::fromStdString(layout_.maximumLabel); }
  QVariantList colours() const;
  bool hasKnob() const { return layout_.hasKnob; }
  double knobX() const { return layout_.knobX; }

 signals:
  // Emitted by the generated property setters when a written value differs from the one held.
  // Setting several inputs in a row computes the layout after each one, so a layout in between can
  // mix old and new inputs.
  void inputChanged();
  // Emitted after each update, even when the new layout equals the old one.
  void layoutChanged();

 private:
  void update();

  // While this is false, value_ has no effect on the layout.
  bool hasValue_ = false;
  double value_ = 0, minimunValue_ = 0, maximimValue_ = 0, minimunTrackValue_ = 0, maximimTrackValue_ = 0;
  double rowWidth_ = 0, rowHeight_ = 0;
  // The result of the last update(), replaced as a whole and never changed in parts.
  GaugeRowLayout layout_;
};

}  // namespace oblanto
