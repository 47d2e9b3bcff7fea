#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QUrl>

#include "core/identity/serial_number.h"
#include "core/logging/log.h"
#include "core/logging/logging_setup.h"
#include "core/settings/settings.h"
#include "core/system_logs/start_system_logs.h"

Q_IMPORT_QML_PLUGIN(Oblanto_AppPlugin)

int main(int argc, char* argv[]) {
  oblanto::LoggingOptions logging;
  logging.advancedLogging = oblanto::settings::advancedLogging.get();
  oblanto::configureLogging(logging);
  LOG_INFO("Oblanto {} starting", OBLANTO_VERSION);
  oblanto::getSerialNumber();  // logs the identity the player runs under
  oblanto::startSystemLogs();

  QGuiApplication app(argc, argv);
  QGuiApplication::setApplicationName("oblanto");
  QGuiApplication::setApplicationVersion(OBLANTO_VERSION);

  QQmlApplicationEngine engine;
  QObject::connect(
      &engine, &QQmlApplicationEngine::objectCreationFailed, &app,
      [] {
        LOG_ERROR("the player window could not be created");
        QCoreApplication::exit(1);
      },
      Qt::QueuedConnection);
  engine.load(QUrl(QStringLiteral("qrc:/Oblanto/App/Main.qml")));

  const int status = QGuiApplication::exec();
  oblanto::SystemLogCollector::shared().saveUnsentLogsAndWait();
  LOG_INFO("Oblanto stopped");
  oblanto::log::flush();
  return status;
}
