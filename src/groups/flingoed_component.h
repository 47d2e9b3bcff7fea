/*
 * Declares a QObject around a single model record, which is the one place its state lives: getters
 * read from it and setters write to it, followed by a change signal. The identity and payload
 * properties are CONSTANT, while placement, mirror, volume and pause can be written.
 */
#pragma once

// One item this player handed to a peer, as the remote shows and moves it: its placement on the
// peer (fractions of the peer's screen), its mirror, volume and pause. Main thread.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include "groups/model/flingo_peer_records.h"

namespace oblanto {

// Properties marked CONSTANT have no change signal, so a binding won't notice if they change. A
// setter for one of them would need a NOTIFY signal in place of CONSTANT.
class FlingoedComponent final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString id READ id CONSTANT)
  Q_PROPERTY(QString type READ typeWord CONSTANT)
  Q_PROPERTY(QString content READ content CONSTANT)
  Q_PROPERTY(QString media READ media CONSTANT)
  Q_PROPERTY(QByteArray data READ data CONSTANT)
  Q_PROPERTY(QVariantMap dictionary READ dictionary CONSTANT)
  Q_PROPERTY(double x READ x WRITE setX NOTIFY placementChanged)
  Q_PROPERTY(double y READ y WRITE setY NOTIFY placementChanged)
  Q_PROPERTY(double width READ width WRITE setWidth NOTIFY placementChanged)
  Q_PROPERTY(double height READ height WRITE setHeight NOTIFY placementChanged)
  Q_PROPERTY(double mirrorX READ mirrorX WRITE setMirrorX NOTIFY mirrorChanged)
  Q_PROPERTY(double mirrorY READ mirrorY WRITE setMirrorY NOTIFY mirrorChanged)
  Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY volumeChanged)
  Q_PROPERTY(bool isPaused READ isPaused WRITE setPaused NOTIFY pausedChanged)

 public:
  // Takes the model by value and moves it in; later changes to the caller's record don't reach
  // this object.
  explicit FlingoedComponent(FlingoComponentsModel model, QObject* parent = nullptr);

  const FlingoComponentsModel& model() const { return model_; }

  QString id() const { return QString::fromStdString(model_.id); }
  FlingoType type() const { return model_.type; }
  QString typeWord() const;
  // A missing content id reads as an empty string, so the property cannot tell absent from empty;
  // model() can.
  QString content() const { return QString::fromStdString(model_.content.value_or("")); }
  QString media() const { return QString::fromStdString(model_.media.value_or("")); }
  QByteArray data() const;
  QVariantMap dictionary() const;

  double x() const { return model_.x; }
  double y() const { return model_.y; }
  double width() const { return model_.width; }
  double height() const { return model_.height; }
  void setX(double v);
  void setY(double v);
  void setWidth(double v);
  void setHeight(double v);
  // Sets all four values with at most one placementChanged. Prefer it to single setters when
  // several change together, as each of those signals on its own. Values are stored as given,
  // without clamping.
  void setPlacement(double x, double y, double width, double height);
  double mirrorX() const { return model_.mirrorWidth; }
  double mirrorY() const { return model_.mirrorHeight; }
  void setMirrorX(double v);
  void setMirrorY(double v);
  double volume() const { return model_.volume; }
  void setVolume(double v);
  bool isPaused() const { return model_.isPaused; }
  void setPaused(bool paused);

 signals:
  // Shared by x, y, width and height, so a listener cannot tell from the signal which of them
  // changed.
  void placementChanged();
  void mirrorChanged();
  void volumeChanged();
  void pausedChanged();

 private:
  FlingoComponentsModel model_;
};

}  // namespace oblanto
