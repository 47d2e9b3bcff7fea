#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "menu/model/menu_settings.h"

namespace oblanto {

class PlayControl;

// One shown menu: its entries for a list view, its headline and look, and the tap on an entry.
// Made by the view or component that shows it, which owns it.
class MenuListModel final : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Menus are made by the overlay, the channel menu and the iconview component.")
  Q_PROPERTY(QString headline READ headline NOTIFY changed)
  Q_PROPERTY(QString backgroundType READ backgroundType CONSTANT)
  Q_PROPERTY(bool vertical READ vertical CONSTANT)
  Q_PROPERTY(bool iconLabelVisible READ iconLabelVisible CONSTANT)
  Q_PROPERTY(bool headlineVisible READ headlineVisible CONSTANT)
  Q_PROPERTY(bool iconVisible READ iconVisible CONSTANT)
  Q_PROPERTY(double rowHeight READ rowHeight CONSTANT)
  Q_PROPERTY(int count READ count NOTIFY changed)
  // The hero picture of the slide the main layer shows; empty without one.
  Q_PROPERTY(QUrl heroPicture READ heroPicture NOTIFY heroPictureChanged)

 public:
  enum Role { NameRole = Qt::UserRole + 1, IconUrlRole, AspectRatioRole, CommentRole, DurationRole, ItemIdRole };

  MenuListModel(std::unique_ptr<MenuSettings> settings, PlayControl& control, QObject* parent = nullptr);
  // The level menu of `level` and the component menu of `content` on `slide`.
  static MenuListModel* forLevel(const PlayNode& level, PlayControl& control, QObject* parent);
  static MenuListModel* forContent(const ContentType& content, const PlayNode* slide, PlayControl& control,
                                   QObject* parent);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // The entry's tap, run on the next turn of the event loop: it may close this very menu.
  Q_INVOKABLE void tap(int index);
  // The grid's lines for cards of `cardHeight` across `available` points: a list of [first entry,
  // number of entries]. A vertical grid reads every entry's picture header for its width.
  Q_INVOKABLE QVariantList lines(double available, double cardHeight, double spacing) const;
  // One entry as a card shows it: name, iconUrl and aspectRatio.
  Q_INVOKABLE QVariantMap entry(int index) const;

  // Another player's answer for a remote menu: the entries replace the empty list.
  void takeAnswer(MenuInformation answer);

  const MenuSettings& settings() const { return *settings_; }
  QString headline() const { return QString::fromStdString(settings_->headline); }
  QString backgroundType() const { return QString::fromStdString(settings_->backgroundtype); }
  bool vertical() const { return settings_->scrollDirection == MenuAxes::vertical; }
  bool iconLabelVisible() const { return settings_->iconLabelVisible; }
  bool headlineVisible() const { return settings_->headlineVisible; }
  bool iconVisible() const { return settings_->iconVisible; }
  double rowHeight() const { return settings_->rowHeight; }
  int count() const { return static_cast<int>(settings_->items.size()); }
  QUrl heroPicture() const;

 signals:
  void changed();
  void heroPictureChanged();

 private:
  std::unique_ptr<MenuSettings> settings_;
  QPointer<PlayControl> control_;
  // An entry's aspect, read once from the picture's header.
  mutable std::vector<std::optional<double>> aspects_;
};

}  // namespace oblanto
