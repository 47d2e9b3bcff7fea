#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace oblanto {

// The tiles of one kind of handed-over item, for a repeater: a tile stays while its item stays in
// the list, so bringing an item to the front (which moves it to the end of the hub's list) only
// changes the tiles' stacking, never makes them anew; a drag that starts by bringing its tile to
// the front keeps its tile. Roles: "item" and "stack" (the item's place in the list, 0 at the
// back). Main thread.
// Not final: QML's registration derives from a type it can make.
class TileStack : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The remote's actions hold the tiles of each kind.")
  Q_PROPERTY(QList<QObject*> items READ items WRITE setItems NOTIFY itemsChanged)

 public:
  enum Role { itemRole = Qt::UserRole + 1, stackRole };

  using QAbstractListModel::QAbstractListModel;

  QList<QObject*> items() const { return order_; }
  void setItems(const QList<QObject*>& items);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 signals:
  void itemsChanged();

 private:
  // The items in the order their tiles were made.
  QList<QPointer<QObject>> rows_;
  // The list as given, back to front.
  QList<QObject*> order_;
};

}  // namespace oblanto
