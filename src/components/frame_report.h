#pragma once

#include <QObject>
#include <QRectF>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "components/frame_preference.h"

namespace oblanto {

// A frame that views report to an ancestor, which reads `value`: the frame of the first reporting
// view in view order (the order of the item tree, depth first; other reporters after every item,
// in the order they reported), the zero rectangle while none reports. A view that goes withdraws
// its report by itself.
class FrameReport : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QRectF value READ value NOTIFY valueChanged)

 public:
  explicit FrameReport(QObject* parent = nullptr);

  Q_INVOKABLE void report(QObject* reporter, const QRectF& frame);
  Q_INVOKABLE void withdraw(QObject* reporter);
  void clear();

  QRectF value() const;
  // None while no view reports.
  std::optional<ScreenRect> reported() const;

 signals:
  void valueChanged();

 private:
  FramePreference preference_;
  QSet<const QObject*> watched_;  // the reporters whose end withdraws their report
};

}  // namespace oblanto
