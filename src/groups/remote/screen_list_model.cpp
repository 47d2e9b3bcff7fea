/*
 * Presents the hub's screens as list rows and turns presses on them into hub calls. It keeps no
 * copy: rowCount, data and selectedRow read the hub's list at each call. The model therefore only
 * passes on the hub's two signals, as a reset when the screens change and as a change of the
 * selected role when the selection does.
 */
#include "groups/remote/screen_list_model.h"

#include "groups/drawing/model/remote_panel.h"
#include "groups/flingo_hub.h"
#include "groups/remote/drawing_remote.h"
#include "groups/remote/remote_hub.h"

namespace oblanto {
namespace {

QString glyphOf(PlayerType type) {
  switch (type) {
    case PlayerType::tvOs: return QString(QChar(0xE314));
    case PlayerType::macOs: return QString(QChar(0xE318));
    case PlayerType::iOs: return QString(QChar(0xE360));
    case PlayerType::none: break;
  }
  // Reached for none and for a value outside the listed ones, so a row has a glyph in either case.
  return QString(QChar(0xE368));
}

}  // namespace

ScreenListModel::ScreenListModel(FlingoHub& screens, RemoteHub& hub, DrawingRemote& drawing, QObject* parent)
    : QAbstractListModel(parent), screens_(screens), hub_(hub), drawing_(drawing) {
  // The signal does not say which rows came or went, so a reset makes views read the list again.
  // The selected screen may sit at another row afterwards, hence selectionChanged as well.
  connect(&screens_, &FlingoHub::screensChanged, this, [this] {
    beginResetModel();
    endResetModel();
    emit countChanged();
    emit selectionChanged();
  });
  connect(&screens_, &FlingoHub::selectionChanged, this, [this] {
    // Without rows index(0) would be invalid, so nothing is reported. The range covers the whole
    // list because the row that lost the selection changes along with the one that gained it.
    if (rowCount() > 0) emit dataChanged(index(0), index(rowCount() - 1), {selectedRole});
    emit selectionChanged();
  });
}

int ScreenListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : screens_.screenCount(); }

QVariant ScreenListModel::data(const QModelIndex& index, int role) const {
  const auto& list = screens_.flingoScreens();
  if (!index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(list.size())) return {};
  const ScreenModel& s = list[static_cast<std::size_t>(index.row())];
  switch (role) {
    case ipRole: return QString::fromStdString(s.ip);
    case Qt::DisplayRole:
    case nameRole: return QString::fromStdString(s.name.value_or(s.ip));
    case numberRole: return index.row() + 1;
    case glyphRole: return glyphOf(s.type);
    case selectedRole: {
      const auto& selected = screens_.selectedFlingoScreen();
      // Compared by ip, as in selectedRow, so the mark and the row number agree.
      return selected && selected->ip == s.ip;
    }
    // A single row keeps the separator under it; of several, the last has none.
    case separatorRole: return list.size() == 1 || index.row() + 1 < static_cast<int>(list.size());
    default: return {};
  }
}

QHash<int, QByteArray> ScreenListModel::roleNames() const {
  return {{ipRole, "ip"},       {nameRole, "name"},         {numberRole, "number"},
          {glyphRole, "glyph"}, {selectedRole, "selected"}, {separatorRole, "separator"}};
}

int ScreenListModel::selectedRow() const {
  const auto& selected = screens_.selectedFlingoScreen();
  if (!selected) return -1;
  const auto& list = screens_.flingoScreens();
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].ip == selected->ip) return static_cast<int>(i);
  return -1;
}

void ScreenListModel::shown() { hub_.activateIdentification(); }

void ScreenListModel::press(int row, bool onGlyph) {
  const auto& list = screens_.flingoScreens();
  if (row < 0 || row >= static_cast<int>(list.size())) return;
  // A copy: the hub's list may change under the calls below.
  const ScreenModel screen = list[static_cast<std::size_t>(row)];
  const auto& selected = screens_.selectedFlingoScreen();
  // The selection is read here, before clearFlingo and the setter below can change it; from then
  // on only the outcome and the copied screen are used.
  const RowPress outcome =
      pressRow(selected ? std::optional<std::string>(selected->ip) : std::nullopt, screen.ip, onGlyph);
  if (outcome.clearOld) hub_.clearFlingo();
  screens_.setSelectedFlingoScreen(outcome.select ? std::optional<ScreenModel>(screen) : std::nullopt);
  if (outcome.closePanel) hub_.setSettingsEnabled(false);
}

void ScreenListModel::whiteBoard() {
  drawing_.setBackground(QStringLiteral("white"));
  drawing_.setTouchpadState(QStringLiteral("draw"));
  hub_.setRemoteEnabled(true);
  hub_.setSettingsEnabled(false);
}

void ScreenListModel::close() { hub_.setSettingsEnabled(false); }

}  // namespace oblanto
