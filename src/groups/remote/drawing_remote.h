#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "groups/drawing/model/drawing_stroke.h"
#include "groups/drawing/model/drawing_vars.h"
#include "groups/remote/drawing_save.h"
#include "groups/remote/remote_hub.h"

namespace oblanto {

// The drawing side of the controller's remote: the hub's drawing choices as the tool row shows
// and changes them, and the line being drawn. A colour, width or tool picked for the current line
// is kept in the drawing choices too, so every later line starts with it. Main thread.
class DrawingRemote final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The remote is made with the hub's drawing state.")
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY lineChanged)
  Q_PROPERTY(double lineWidth READ lineWidth WRITE setLineWidth NOTIFY lineChanged)
  // The current line's mode: "draw", "arrow", "line", "rectangle", "triangle", "circle", "pointer".
  Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY lineChanged)
  Q_PROPERTY(bool drawingActivated READ drawingActivated WRITE setDrawingActivated NOTIFY varsChanged)
  // "blur", "white" or "black".
  Q_PROPERTY(QString background READ background WRITE setBackground NOTIFY varsChanged)
  // "minimized", "default" or "draw".
  Q_PROPERTY(QString touchpadState READ touchpadState WRITE setTouchpadState NOTIFY varsChanged)
  Q_PROPERTY(QVariantList colors READ colors CONSTANT)
  Q_PROPERTY(QVariantList strokes READ strokes CONSTANT)
  Q_PROPERTY(QStringList tools READ tools CONSTANT)
  Q_PROPERTY(oblanto::DrawingSave* save READ save CONSTANT)

 public:
  DrawingRemote(DrawingVars& vars, RemoteHub& hub, QObject* parent = nullptr);

  // A fresh line in the drawing choices' colour, width and tool.
  Line makeLine() const;

  QColor color() const;
  void setColor(const QColor& color);
  double lineWidth() const { return stroke_.line().lineWidth; }
  void setLineWidth(double width);
  QString mode() const;
  void setMode(const QString& mode);
  bool drawingActivated() const { return vars_.drawingActivated(); }
  void setDrawingActivated(bool on);
  QString background() const;
  void setBackground(const QString& background);
  QString touchpadState() const;
  void setTouchpadState(const QString& state);
  QVariantList colors() const;
  QVariantList strokes() const;
  QStringList tools() const;

  // A tap on a tool of the palette: the free-hand and pointer tools switch drawing on or off, a
  // shape is handed over at once at its preset frame.
  Q_INVOKABLE void selectTool(const QString& tool);

  DrawingSave* save() { return &save_; }
  DrawingVars& vars() { return vars_; }
  RemoteHub& hub() { return hub_; }
  DrawingStroke& stroke() { return stroke_; }
  // The drawing surface changed the stroke.
  void notifyStroke() { emit strokeChanged(); }

 signals:
  void lineChanged();
  void varsChanged();
  void strokeChanged();

 private:
  void replaceLine(Line line);

  DrawingVars& vars_;
  RemoteHub& hub_;
  DrawingStroke stroke_;
  DrawingSave save_;
};

}  // namespace oblanto
