/*
 * Gives QML and the tests one object with the properties the views bind to, backed by public
 * members. Writes through the property system emit changed by themselves, but a test that assigns
 * a member directly has to emit it, or bindings keep the old value. The constant properties never
 * notify, so they have to be set before a view reads them.
 */
#pragma once

// A handed-over item as the remote's views observe it, for the tests.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace oblanto::testing {

class RemoteTestItem final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString id MEMBER id CONSTANT)
  Q_PROPERTY(QString type MEMBER type CONSTANT)
  Q_PROPERTY(QVariantMap dictionary MEMBER dictionary CONSTANT)
  Q_PROPERTY(QString content MEMBER content CONSTANT)
  Q_PROPERTY(QString media MEMBER media CONSTANT)
  Q_PROPERTY(QByteArray data MEMBER data CONSTANT)
  Q_PROPERTY(double x MEMBER x NOTIFY changed)
  Q_PROPERTY(double y MEMBER y NOTIFY changed)
  Q_PROPERTY(double width MEMBER width NOTIFY changed)
  Q_PROPERTY(double height MEMBER height NOTIFY changed)
  Q_PROPERTY(double mirrorX MEMBER mirrorX NOTIFY changed)
  Q_PROPERTY(double mirrorY MEMBER mirrorY NOTIFY changed)
  Q_PROPERTY(double volume MEMBER volume NOTIFY changed)
  Q_PROPERTY(bool isPaused MEMBER isPaused NOTIFY changed)

 public:
  // The volume reads this->type because the parameter has been moved from by then; type is
  // declared, and so initialised, before volume.
  RemoteTestItem(QString id, QString type, double x, double y, double width, double height)
      : id(std::move(id)),
        type(std::move(type)),
        x(x),
        y(y),
        width(width),
        height(height),
        volume(this->type == "video" ? 1.0 : -1.0) {}

  QString id, type;
  QVariantMap dictionary;
  QString content, media;
  QByteArray data;
  double x, y, width, height;
  double mirrorX = 0, mirrorY = 0;
  double volume;
  bool isPaused = false;

 signals:
  void changed();
};

}  // namespace oblanto::testing
