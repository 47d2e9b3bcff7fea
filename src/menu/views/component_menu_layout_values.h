#pragma once

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace oblanto {

// The sizes of the menu components for their views.
// Not final: QML makes its own subclass of a type it can create.
class ComponentMenuLayout : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  // labelHeight, fontSize, leadingInset, labelWidth of a bar that high, for a text that wide.
  Q_INVOKABLE QVariantMap bar(double barHeight, double textWidth) const;
  // margin, headlineFontSize of a list component's frame.
  Q_INVOKABLE QVariantMap list(double width, double height) const;
  // rowHeight, spacing, fontSize, commentFontSize, inset, cornerRadius of a list that high.
  Q_INVOKABLE QVariantMap row(double listHeight, double rowHeight) const;
};

}  // namespace oblanto
