/*
 * Turns property writes and tool taps from the views into changes of the shared drawing choices
 * and of the current line. The colour, width and mode setters store the value in vars_, then pass
 * a changed copy of the line to replaceLine, which stores it and emits the signals. Drawing
 * activation, background and touchpad state live in vars_ alone and are announced with
 * varsChanged. Text that matches no known case leaves the state as it was.
 */
#include "groups/remote/drawing_remote.h"

#include <array>

#include "base/logging/log.h"
#include "groups/drawing/model/drawing_tools.h"

namespace oblanto {
namespace {

// mode() indexes this table with the LineMode value, so the order must follow the enum: value 1
// reads "arrow". tools() offers the names in the same order.
constexpr std::array<std::string_view, 7> kModes{"draw", "arrow", "line", "rectangle", "triangle", "circle", "pointer"};
// Indexed by the touchpad state's enum value in touchpadState(), so the order is bound to that
// enum.
constexpr std::array<std::string_view, 3> kStates{"minimized", "default", "draw"};

QColor toQColor(HexColor c) {
  return QColor(static_cast<int>(c.red), static_cast<int>(c.green), static_cast<int>(c.blue),
                static_cast<int>(c.alpha));
}

}  // namespace

// stroke_ is filled by makeLine(), which reads vars_; the header must keep vars_ declared before
// stroke_, because members are initialised in declaration order.
DrawingRemote::DrawingRemote(DrawingVars& vars, RemoteHub& hub, QObject* parent)
    : QObject(parent), vars_(vars), hub_(hub), stroke_(makeLine()), save_(hub) {}

Line DrawingRemote::makeLine() const { return Line::make(vars_.color, vars_.lineWidth, vars_.mode); }

QColor DrawingRemote::color() const { return toQColor(stroke_.line().color); }

void DrawingRemote::setColor(const QColor& color) {
  // HexColor takes alpha first, while QColor's constructor in toQColor takes it last.
  const HexColor c{static_cast<std::uint64_t>(color.alpha()), static_cast<std::uint64_t>(color.red()),
                   static_cast<std::uint64_t>(color.green()), static_cast<std::uint64_t>(color.blue())};
  vars_.color = c;
  Line line = stroke_.line();
  line.color = c;
  replaceLine(std::move(line));
}

void DrawingRemote::setLineWidth(double width) {
  // The negated comparison refuses NaN as well as zero and negative widths, since NaN > 0 is
  // false.
  if (!(width > 0)) return;
  vars_.lineWidth = width;
  Line line = stroke_.line();
  line.lineWidth = width;
  replaceLine(std::move(line));
}

QString DrawingRemote::mode() const {
  return QString::fromLatin1(kModes[static_cast<std::size_t>(stroke_.line().mode)]);
}

void DrawingRemote::setMode(const QString& mode) {
  const auto m = lineModeFromRaw(mode.toStdString());
  if (!m) {
    LOG_WARNING("unknown drawing tool {}", mode.toStdString());
    return;
  }
  vars_.mode = *m;
  Line line = stroke_.line();
  line.mode = *m;
  replaceLine(std::move(line));
}

// The line is stored before the signals go out, so a handler that reads color() or mode() gets the
// new value.
void DrawingRemote::replaceLine(Line line) {
  stroke_.setLine(std::move(line));
  emit lineChanged();
  emit strokeChanged();
}

void DrawingRemote::setDrawingActivated(bool on) {
  vars_.setDrawingActivated(on);
  emit varsChanged();
}

QString DrawingRemote::background() const { return QString::fromLatin1(rawValue(vars_.background()).data()); }

void DrawingRemote::setBackground(const QString& background) {
  const auto b = keywordCase<FlingoBackgrounds>(background.toStdString());
  if (!b) return;
  vars_.setBackground(*b);
  emit varsChanged();
}

QString DrawingRemote::touchpadState() const {
  return QString::fromLatin1(kStates[static_cast<std::size_t>(vars_.touchpadState())].data());
}

void DrawingRemote::setTouchpadState(const QString& state) {
  const auto s = touchpadStateFromRaw(state.toStdString());
  if (!s) return;
  vars_.setTouchpadState(*s);
  emit varsChanged();
}

QVariantList DrawingRemote::colors() const {
  QVariantList out;
  for (const auto& c : DrawingVars::colorPickerColors()) out.append(toQColor(c));
  return out;
}

QVariantList DrawingRemote::strokes() const {
  QVariantList out;
  for (double w : DrawingVars::pencilStrokes) out.append(w);
  return out;
}

QStringList DrawingRemote::tools() const {
  QStringList out;
  for (auto m : kModes) out.append(QString::fromLatin1(m.data(), static_cast<qsizetype>(m.size())));
  return out;
}

void DrawingRemote::selectTool(const QString& tool) {
  const auto m = lineModeFromRaw(tool.toStdString());
  if (!m) return;
  bool on = vars_.drawingActivated();
  LineMode selected = stroke_.line().mode;
  // The qualified name is needed: a plain selectTool would find this method instead of the free
  // function.
  const auto shape = oblanto::selectTool(*m, on, selected, vars_.color, vars_.lineWidth);
  setDrawingActivated(on);
  // Without a shape the tap picks the tool for the current line. A returned shape goes to the peer
  // as a finished line, and the current line keeps its mode.
  if (!shape) {
    setMode(tool);
    return;
  }
  hub_.flingoLine(*shape, 1, 1, true);
}

}  // namespace oblanto
