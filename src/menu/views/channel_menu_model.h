#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

#include "menu/views/menu_list_model.h"

namespace oblanto {

// The channel menu of an open level: the bar with the channel and its sibling channels, one row
// per visible program of the shown channel, and the switch 0.4 s after a tap on a channel label.
// The pending switch belongs to this menu: it dies with it and never fires after the menu is gone.
class ChannelMenuModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The overlay makes the channel menu.")
  // The bar's labels (a text each), shown only while the channel has a parent.
  Q_PROPERTY(bool hasBar READ hasBar NOTIFY channelChanged)
  Q_PROPERTY(QStringList channelNames READ channelNames NOTIFY channelChanged)
  Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectedChanged)
  Q_PROPERTY(QString channelId READ channelId NOTIFY channelChanged)
  // The program rows of the shown channel, a MenuListModel each.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY channelChanged)
  // Where the new rows enter from: +50 or -50 points sideways.
  Q_PROPERTY(double enterOffset READ enterOffset NOTIFY selectedChanged)
  Q_PROPERTY(bool switchPending READ switchPending NOTIFY selectedChanged)

 public:
  ChannelMenuModel(const PlayNode& channel, PlayControl& control, QObject* parent = nullptr);

  // The menu is going: a pending switch is dropped.
  void close() { switch_.stop(); }
  // A tap on the bar's label at `index`.
  Q_INVOKABLE void tapChannel(int index);
  // The bar's width for a bar of that height in `available` points, and one label's width, the
  // labels measured in the regular system font at half of 0.51 of the bar's height.
  Q_INVOKABLE double barWidth(double barHeight, double available) const;
  Q_INVOKABLE double labelWidth(int index, double barHeight) const;

  bool hasBar() const { return !channels_.empty(); }
  QStringList channelNames() const;
  int selectedIndex() const { return selected_; }
  QString channelId() const;
  QVariantList rows() const;
  double enterOffset() const { return enterOffset_; }
  bool switchPending() const { return switch_.isActive(); }

 signals:
  void channelChanged();
  void selectedChanged();

 private:
  void show(std::shared_ptr<const PlayNode> channel);
  const PlayNode* channelAt(int index) const;

  QPointer<PlayControl> control_;
  std::weak_ptr<const PlayNode> channel_;
  std::vector<std::weak_ptr<const PlayNode>> channels_;
  std::vector<MenuListModel*> rows_;
  int selected_ = -1;
  double enterOffset_ = 50;
  std::weak_ptr<const PlayNode> pending_;
  QTimer switch_;
};

}  // namespace oblanto
