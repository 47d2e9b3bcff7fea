/*
 * Mirrors a slide's component models as list rows. Following a slide, or a change signal from it,
 * collects the current models and hands them to the row update, which compares them with the rows
 * shown and announces each difference to the views.
 */
#include "components/slide_component_list.h"

#include <algorithm>

#include "playback/slide_view_model.h"

namespace oblanto {

SlideComponentList::SlideComponentList(QObject* parent) : QAbstractListModel(parent) {}

void SlideComponentList::follow(SlideViewModel* slide) {
  // Cuts the former slide's signal, which would otherwise keep refreshing this list after the
  // switch.
  if (slide_) disconnect(slide_.data(), nullptr, this, nullptr);
  slide_ = slide;
  if (slide_) connect(slide_.data(), &SlideViewModel::componentModelsChanged, this, [this] { show(modelsOf(slide_)); });
  show(modelsOf(slide_));
}

std::vector<QObject*> SlideComponentList::modelsOf(const SlideViewModel* slide) const {
  std::vector<QObject*> out;
  if (slide == nullptr) return out;
  // Components that are not QObjects are left out, since a view cannot bind to them.
  for (PlaybackComponent* c : slide->componentModels())
    if (auto* object = dynamic_cast<QObject*>(c)) out.push_back(object);
  return out;
}

void SlideComponentList::show(const std::vector<QObject*>& now) {
  const auto listed = [](const std::vector<QObject*>& in, QObject* model) {
    return std::find(in.begin(), in.end(), model) != in.end();
  };
  // Goes from the last row to the first so that an erased row does not shift the ones still to be
  // checked.
  for (int i = static_cast<int>(rows_.size()) - 1; i >= 0; --i) {
    if (listed(now, rows_[static_cast<std::size_t>(i)])) continue;
    beginRemoveRows(QModelIndex(), i, i);
    rows_.erase(rows_.begin() + i);
    endRemoveRows();
  }
  for (std::size_t i = 0; i < now.size(); ++i) {
    if (i < rows_.size() && rows_[i] == now[i]) continue;
    // After the removals, [A, B, C] becoming [A, X, C] is [A, C], and X is inserted at row 1. For
    // [C, A] the rows are [A, C]: C is wanted at row 0 but already listed, so inserting it would
    // show it twice.
    if (listed(rows_, now[i])) break;  // moved: reset below
    const int row = static_cast<int>(i);
    beginInsertRows(QModelIndex(), row, row);
    rows_.insert(rows_.begin() + row, now[i]);
    endInsertRows();
  }
  if (rows_ != now) {
    beginResetModel();
    rows_ = now;
    endResetModel();
  }
}

int SlideComponentList::rowCount(const QModelIndex& parent) const {
  // A flat list: a valid parent is a row, and rows have no children.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant SlideComponentList::data(const QModelIndex& index, int role) const {
  if (role != componentModelRole || index.parent().isValid() || index.row() < 0 ||
      index.row() >= static_cast<int>(rows_.size()))
    return {};
  return QVariant::fromValue(rows_[static_cast<std::size_t>(index.row())]);
}

QHash<int, QByteArray> SlideComponentList::roleNames() const { return {{componentModelRole, "componentModel"}}; }

}  // namespace oblanto
