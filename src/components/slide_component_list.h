#pragma once

#include <QAbstractListModel>
#include <QPointer>

#include <vector>

namespace oblanto {

class SlideViewModel;

// The component models of a slide as a list model for the slide view's Repeater, in slide order,
// in the role "componentModel". It follows the slide's changes row by row: a model added (a
// camera's photo) adds one row and one view, a model taken off removes its own, and the views of
// the others stay as they are.
class SlideComponentList final : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role { componentModelRole = Qt::UserRole + 1 };

  explicit SlideComponentList(QObject* parent = nullptr);

  // The slide whose components are listed; none lists nothing (also once the slide is gone).
  void follow(SlideViewModel* slide);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 private:
  // Brings the rows to `now` with the fewest row changes: those gone are removed, new ones inserted
  // at their places; anything else (an order that changed) resets the list.
  void show(const std::vector<QObject*>& now);
  std::vector<QObject*> modelsOf(const SlideViewModel* slide) const;

  QPointer<SlideViewModel> slide_;
  std::vector<QObject*> rows_;
};

}  // namespace oblanto
