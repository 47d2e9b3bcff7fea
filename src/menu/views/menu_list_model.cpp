/*
 * Feeds one menu to the QML views as a list model. Its entries come from a MenuSettings that the
 * model owns, built either from a playlist level or from a component's content, and the views read
 * them by role. In the second case a remote menu's entries arrive later and replace the old ones
 * in a model reset. Aspect ratios are cached in a vector that runs parallel to the entries, so the
 * two must change size together. A tap leaves through the event loop and outlives the model.
 */
#include "menu/views/menu_list_model.h"

#include <QTimer>

#include "components/media_probe.h"
#include "components/slide_content.h"
#include "menu/model/menu_layout.h"
#include "menu/play_control_menu.h"
#include "menu/remote_menu_client.h"
#include "menu/views/peer_picture_provider.h"
#include "playback/play_control.h"

namespace oblanto {
namespace {

// A preview's shape from its header alone, as the media probe reads every picture.
std::optional<double> previewAspectRatio(const std::filesystem::path& file) {
  return pictureFileAspectRatio(QString::fromStdString(file.string()));
}

}  // namespace

MenuListModel::MenuListModel(std::unique_ptr<MenuSettings> settings, PlayControl& control, QObject* parent)
    : QAbstractListModel(parent), settings_(std::move(settings)), control_(&control) {
  // One empty slot per entry: data() checks the row against the entry count only, then indexes
  // this vector with it.
  aspects_.resize(settings_->items.size());
  connect(&control.current().observableMainSlide(), &SlideState::modelChanged, this,
          &MenuListModel::heroPictureChanged);
}

MenuListModel* MenuListModel::forLevel(const PlayNode& level, PlayControl& control, QObject* parent) {
  auto settings = std::make_unique<MenuSettings>(level, PlayControlMenu::of(control), previewAspectRatio);
  return new MenuListModel(std::move(settings), control, parent);
}

MenuListModel* MenuListModel::forContent(const ContentType& content, const PlayNode* slide, PlayControl& control,
                                         QObject* parent) {
  auto settings = std::make_unique<MenuSettings>(content, slide, PlayControlMenu::of(control), previewAspectRatio);
  auto* model = new MenuListModel(std::move(settings), control, parent);
  // Read through the model, since `settings` was moved into it on the line before and is now null.
  if (const auto& remote = model->settings_->remote) {
    // Once, as the menu is made; the answer fills it on the main thread if it is still there.
    RemoteMenuClient::shared().fetchMenuInformation(remote->host, remote->target, remote->level, model,
                                                    [model](std::optional<MenuInformation> answer) {
                                                      // Without an answer the menu keeps the entries it
                                                      // was made with, and no reset happens.
                                                      if (answer) model->takeAnswer(std::move(*answer));
                                                    });
  }
  return model;
}

void MenuListModel::takeAnswer(MenuInformation answer) {
  // The views follow the entries, so an answer whose headline is unchanged (an empty one) shows.
  beginResetModel();
  settings_->takeAnswer(std::move(answer));
  // Cached ratios belong to the old entries, so they are dropped before the reset ends and the
  // views read again. Keeping them would give new cards old shapes, or leave the vector too short
  // for a longer list.
  aspects_.assign(settings_->items.size(), std::nullopt);
  endResetModel();
  emit changed();
}

QVariantList MenuListModel::lines(double available, double cardHeight, double spacing) const {
  // The extent is a card's size along its line. In a horizontal menu that is the same card height
  // for every entry; in a vertical one it is a width that differs with each picture.
  std::vector<double> extents(settings_->items.size(), cardHeight);
  if (vertical()) {
    for (std::size_t i = 0; i < extents.size(); ++i)
      extents[i] = menuCardWidth(cardHeight, data(index(static_cast<int>(i)), AspectRatioRole).toDouble());
  }
  const std::vector<std::size_t> starts = menuLineStarts(extents, available, spacing);
  QVariantList out;
  for (std::size_t l = 0; l < starts.size(); ++l) {
    // A line ends where the next begins, and the last one at the entry count: starts 0, 3, 5 with
    // 7 entries give [0, 3], [3, 2], [5, 2].
    const std::size_t end = l + 1 < starts.size() ? starts[l + 1] : extents.size();
    out.push_back(QVariantList{static_cast<int>(starts[l]), static_cast<int>(end - starts[l])});
  }
  return out;
}

QVariantMap MenuListModel::entry(int row) const {
  const QModelIndex at = index(row);
  // A row outside the list gives an invalid index and so an empty map, not a card with empty
  // fields.
  if (!at.isValid()) return {};
  return {{QStringLiteral("name"), data(at, NameRole)},
          {QStringLiteral("iconUrl"), data(at, IconUrlRole)},
          {QStringLiteral("aspectRatio"), data(at, AspectRatioRole)}};
}

int MenuListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant MenuListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
  const auto row = static_cast<std::size_t>(index.row());
  const MenuItem& item = *settings_->items[row];
  switch (role) {
    case NameRole: return QString::fromStdString(item.name());
    case IconUrlRole: {
      const auto url = item.iconURL();
      if (!url) return QUrl();
      // A local picture by its file, another player's through the peers' picture loader.
      return url->rfind("http", 0) == 0 ? PeerPictureProvider::pictureUrl(*url)
                                        : QUrl::fromLocalFile(QString::fromStdString(*url));
    }
    case AspectRatioRole:
      // Filled at the first request, because finding the ratio may mean reading the picture file.
      // The cache is mutable so that this const method can fill it.
      if (!aspects_[row]) aspects_[row] = item.aspectRatio();
      return *aspects_[row];
    case CommentRole: return QString::fromStdString(item.comment());
    case DurationRole: return QString::fromStdString(item.duration());
    case ItemIdRole: return QString::fromStdString(item.id());
    default: return {};
  }
}

QHash<int, QByteArray> MenuListModel::roleNames() const {
  return {{NameRole, "name"},       {IconUrlRole, "iconUrl"},   {AspectRatioRole, "aspectRatio"},
          {CommentRole, "comment"}, {DurationRole, "duration"}, {ItemIdRole, "itemId"}};
}

// PlayControl is the timer's context, not this model: the queued call still runs after the menu is
// deleted, but is dropped if the player goes first.
void MenuListModel::tap(int index) {
  if (index < 0 || index >= count() || !control_ || !settings_->tapAction) return;
  // The entry and the action are kept by the queued call; the menu itself may be gone by then.
  QTimer::singleShot(
      0, control_.data(),
      [action = settings_->tapAction, item = settings_->items[static_cast<std::size_t>(index)]] { action(*item); });
}

QUrl MenuListModel::heroPicture() const {
  // The pointer turns null when the player is destroyed, which a view still reading this property
  // may outlive.
  if (!control_) return {};
  return SlideContent::heroPicture(control_->current().observableMainSlide().model());
}

}  // namespace oblanto
