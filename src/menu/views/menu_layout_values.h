#pragma once

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace oblanto {

// The menus' sizes for the views, each a fraction of the frame it is given.
// Not final: QML makes its own subclass of a type it can create.
class MenuLayout : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  // cardHeight, spacing, insetTopBottom, insetLeftRight of a list of that height.
  Q_INVOKABLE QVariantMap grid(double listHeight, double rowHeight) const;
  Q_INVOKABLE double cardWidth(double cardHeight, double aspectRatio) const;
  // height, leading, top of the headline over a layer of that height.
  Q_INVOKABLE QVariantMap headline(double layerHeight, double rowHeight) const;
  Q_INVOKABLE double headerTextInset(double headerHeight) const;
  // pictureHeight, labelHeight, spacing, cornerRadius, nameFontSize, shadowRadius of a card.
  Q_INVOKABLE QVariantMap card(double cardHeight) const;
  // barHeight, barWidth, topPadding, pillHeight, pillRadius, rowWidth, rowHeight, labelHeight,
  // labelFontSize of a channel menu.
  Q_INVOKABLE QVariantMap channelMenu(double width, double height, double menuSize) const;
  Q_INVOKABLE double overlayMenuHeight(double height, double menuSize) const;
  Q_INVOKABLE double overlayButtonHeight(double height) const;
  // wide, boxWidth, boxHeight, fontSize, cornerRadius, shadowRadius, rowPadding, closePadding of
  // a web content menu bar.
  Q_INVOKABLE QVariantMap webMenuBar(double width, double height) const;
};

}  // namespace oblanto
