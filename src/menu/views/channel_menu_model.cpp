/*
 * Keeps one channel on display, with its sibling channels as labels and its programs as rows, and
 * delays the change to another. The constructor shows the first channel at once; tapChannel only
 * moves the selection and starts the timer, whose timeout runs show to rebuild the lists. Channels
 * are held weakly, so each use locks them again and copes with one that has gone.
 */
#include "menu/views/channel_menu_model.h"

#include <QFont>
#include <QFontMetricsF>

#include "menu/model/channel_switch.h"
#include "menu/model/menu_layout.h"
#include "menu/play_control_menu.h"
#include "playback/play_control.h"

namespace oblanto {

namespace {
double textWidth(const std::string& text, double fontSize) {
  QFont font;
  // setPixelSize needs a size above zero, so a size of 0.3, which rounds to 0, is measured at 1.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(fontSize))));
  return QFontMetricsF(font).horizontalAdvance(QString::fromStdString(text));
}
}  // namespace

ChannelMenuModel::ChannelMenuModel(const PlayNode& channel, PlayControl& control, QObject* parent)
    : QObject(parent), control_(&control) {
  switch_.setSingleShot(true);
  switch_.setInterval(kChannelSwitchDelayMs);
  connect(&switch_, &QTimer::timeout, this, [this] {
    // If the tapped channel has gone by now, the old rows stay.
    if (auto next = pending_.lock()) show(std::move(next));
    // Sent in either case, because a single-shot timer is already inactive here and switchPending
    // has turned false.
    emit selectedChanged();
  });
  show(holdLoadedNode(control.playlists(), &channel));
}

void ChannelMenuModel::show(std::shared_ptr<const PlayNode> channel) {
  // Deletion waits for the event loop, so channelChanged goes out before the old rows die.
  for (MenuListModel* row : rows_) row->deleteLater();
  rows_.clear();
  channels_.clear();
  channel_ = channel;
  if (channel && control_) {
    const auto& playlists = control_->playlists();
    if (const PlayNode* parent = channel->parent()) {
      for (const PlayNode* sibling : MenuSettings::visibleElements(*parent, PlaylistLevel::channel, playlists)) {
        if (auto held = holdLoadedNode(playlists, sibling)) {
          // Searched only while selected_ is still -1; after a tap the tapped index stands. The
          // size before the push is the index: with two siblings already held, it is 2.
          if (held.get() == channel.get() && selected_ < 0) selected_ = static_cast<int>(channels_.size());
          channels_.push_back(held);
        }
      }
    }
    for (const PlayNode* program : MenuSettings::visibleElements(*channel, PlaylistLevel::program, playlists)) {
      rows_.push_back(MenuListModel::forLevel(*program, *control_, this));
    }
  }
  emit channelChanged();
}

const PlayNode* ChannelMenuModel::channelAt(int index) const {
  if (index < 0 || index >= static_cast<int>(channels_.size())) return nullptr;
  // The raw pointer doesn't keep the node alive; null stands for a bad index and for a gone
  // channel alike.
  return channels_[static_cast<std::size_t>(index)].lock().get();
}

void ChannelMenuModel::tapChannel(int index) {
  const PlayNode* tapped = channelAt(index);
  if (tapped == nullptr || !control_) return;
  selected_ = index;
  PlayControlMenu::of(*control_).startTouchTimeoutTimer();
  switch_.stop();
  std::vector<const PlayNode*> items;
  // A gone channel goes in as null, so that positions still match channels_.
  for (const auto& c : channels_) items.push_back(c.lock().get());
  // Measured from the channel whose rows are still shown, not from an earlier tap that was
  // pending.
  enterOffset_ = channelSwitchOffset(items, tapped, channel_.lock().get());
  pending_ = channels_[static_cast<std::size_t>(index)];
  // Started before the signal, so that its receivers read switchPending as true.
  switch_.start();
  emit selectedChanged();
}

double ChannelMenuModel::barWidth(double barHeight, double available) const {
  std::vector<std::string> names;
  for (const auto& c : channels_) {
    const auto node = c.lock();
    names.push_back(node ? node->name() : std::string());
  }
  return channelBarWidth(names, barHeight, available, textWidth);
}

double ChannelMenuModel::labelWidth(int index, double barHeight) const {
  const PlayNode* node = channelAt(index);
  return channelLabelWidth(node ? node->name() : std::string(), barHeight, textWidth);
}

QStringList ChannelMenuModel::channelNames() const {
  QStringList out;
  for (const auto& c : channels_) {
    const auto node = c.lock();
    // An empty name holds the place of a gone channel, keeping selectedIndex in line with the
    // labels.
    out.push_back(node ? QString::fromStdString(node->name()) : QString());
  }
  return out;
}

QString ChannelMenuModel::channelId() const {
  const auto node = channel_.lock();
  return node ? QString::fromStdString(node->id()) : QString();
}

QVariantList ChannelMenuModel::rows() const {
  QVariantList out;
  for (MenuListModel* row : rows_) out.push_back(QVariant::fromValue(row));
  return out;
}

}  // namespace oblanto
