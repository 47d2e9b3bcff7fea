#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace oblanto {

class DrawingRemote;
class FlingoHub;
class RemoteHub;

// The remote settings' list of the peer screens discovery found, in the hub's order (by name),
// each with its number (the one the screen shows when asked to identify), its kind's glyph and
// whether it is the selected one; and what the panel's rows and mode tiles do. Main thread.
class ScreenListModel final : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The remote settings are made with the hub.")
  Q_PROPERTY(int count READ count NOTIFY countChanged)
  Q_PROPERTY(int selectedRow READ selectedRow NOTIFY selectionChanged)

 public:
  enum Role { ipRole = Qt::UserRole + 1, nameRole, numberRole, glyphRole, selectedRole, separatorRole };

  ScreenListModel(FlingoHub& screens, RemoteHub& hub, DrawingRemote& drawing, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  int count() const { return rowCount(); }
  // -1 with no selected screen in the list.
  int selectedRow() const;

  // The list is shown: every screen shows its number.
  Q_INVOKABLE void shown();
  // A press on a row, or a tap on its type glyph, which never closes the panel.
  Q_INVOKABLE void press(int row, bool onGlyph);
  // The "WhiteBoard" tile: the white backdrop on the peer, the remote in draw mode, the panel shut.
  Q_INVOKABLE void whiteBoard();
  // A tap on the panel's backdrop.
  Q_INVOKABLE void close();

 signals:
  void countChanged();
  void selectionChanged();

 private:
  FlingoHub& screens_;
  RemoteHub& hub_;
  DrawingRemote& drawing_;
};

}  // namespace oblanto
