/*
 * Turns the inputs of one gauge row into a finished layout. An input change runs the whole
 * calculation again in update(), which then announces the new layout.
 */
#include "widgets/weather/range_gauge_layout.h"

#include <QColor>

namespace oblanto {

RangeGaugeLayout::RangeGaugeLayout(QObject* parent) : QObject(parent) {
  connect(this, &RangeGaugeLayout::inputChanged, this, &RangeGaugeLayout::update);
  // Fills layout_ before an input is written, so the getters have a computed layout from the
  // start.
  update();
}

void RangeGaugeLayout::update() {
  GaugeData data;
  // The 0 held in value_ is no reading, so it is passed on only when hasValue_ is set.
  if (hasValue_) data.value = value_;
  data.minimunValue = minimunValue_;
  data.maximimValue = maximimValue_;
  data.minimunTrackValue = minimunTrackValue_;
  data.maximimTrackValue = maximimTrackValue_;
  layout_ = gaugeRowLayout(data, rowWidth_, rowHeight_);
  emit layoutChanged();
}

QVariantList RangeGaugeLayout::colours() const {
  QVariantList list;
  for (const GaugeColourStop& stop : layout_.colours)
    list.append(QVariantMap{
        {QStringLiteral("position"), stop.position},
        {QStringLiteral("colour"), QColor::fromRgbF(static_cast<float>(stop.red), static_cast<float>(stop.green),
                                                    static_cast<float>(stop.blue), static_cast<float>(stop.alpha))}});
  return list;
}

}  // namespace oblanto
