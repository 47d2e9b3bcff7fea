/*
 * Keeps the same items in two lists: order_ is the stacking as given, rows_ the rows views know.
 * setItems brings rows_ in line by removing and appending only, and data answers the stack role
 * from order_.
 */
#include "groups/remote/tile_stack.h"

#include <algorithm>

namespace oblanto {

void TileStack::setItems(const QList<QObject*>& items) {
  QList<QObject*> given;
  for (QObject* item : items)
    if (item && !given.contains(item)) given.push_back(item);
  if (given == order_) return;
  order_ = given;
  // Goes from the last row down, so a removal does not shift the rows still to be checked. Rows
  // whose item was destroyed go too.
  for (int row = static_cast<int>(rows_.size()) - 1; row >= 0; --row) {
    if (rows_[row] && order_.contains(rows_[row].data())) continue;
    beginRemoveRows({}, row, row);
    rows_.removeAt(row);
    endRemoveRows();
  }
  for (QObject* item : order_) {
    const bool shown =
        std::any_of(rows_.begin(), rows_.end(), [item](const QPointer<QObject>& r) { return r == item; });
    if (shown) continue;
    const int row = static_cast<int>(rows_.size());
    beginInsertRows({}, row, row);
    rows_.push_back(item);
    endInsertRows();
  }
  // When [a, b] becomes [b, a] no row moves; a's stack goes from 0 to 1 and b's from 1 to 0.
  if (!rows_.isEmpty()) emit dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1), {stackRole});
  emit itemsChanged();
}

int TileStack::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant TileStack::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  QObject* item = rows_[index.row()].data();
  if (role == itemRole) return QVariant::fromValue(item);
  if (role == stackRole) return static_cast<int>(order_.indexOf(item));
  return {};
}

QHash<int, QByteArray> TileStack::roleNames() const { return {{itemRole, "item"}, {stackRole, "stack"}}; }

}  // namespace oblanto
