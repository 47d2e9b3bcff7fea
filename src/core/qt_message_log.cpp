#include "core/qt_message_log.h"

#include <QtGlobal>

#include <cstring>
#include <string>

#include "base/logging/log.h"
#include "base/logging/logging_setup.h"

namespace oblanto {
namespace {

QtMessageHandler qtHandler = nullptr;

int logFlagOf(QtMsgType type) {
  switch (type) {
    case QtFatalMsg:
    case QtCriticalMsg: return 1;
    case QtWarningMsg: return 2;
    case QtInfoMsg: return 4;
    case QtDebugMsg: return 8;
  }
  return 8;
}

void writeToLog(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (!loggingConfigured()) {
    if (qtHandler != nullptr) qtHandler(type, context, message);
    return;
  }
  std::string text;
  // A message of a named category says which: "qt.qpa.xcb: ...". Those of Qt's default category
  // and of the views' scripts say where they come from.
  const char* category = context.category;
  if (category != nullptr && std::strcmp(category, "default") != 0 && std::strcmp(category, "qml") != 0 &&
      std::strcmp(category, "js") != 0) {
    text = category;
    text += ": ";
  }
  // The place is given as text: the log writes a line after the call returns, and Qt's names of
  // a view's file last only as long as the call.
  const std::string said = message.toStdString();
  if (context.file != nullptr && *context.file != '\0' && !said.starts_with(context.file)) {
    text += context.file;
    text += ':';
    text += std::to_string(context.line);
    text += ": ";
  }
  text += said;
  log::write(logFlagOf(type), std::move(text), "Qt", "", 0);
  // Qt ends the process after a fatal message: the lines before it are written first.
  if (type == QtFatalMsg) log::flush();
}

}  // namespace

void routeQtMessagesToLog() {
  QtMessageHandler previous = qInstallMessageHandler(writeToLog);
  if (previous != writeToLog) qtHandler = previous;
}

}  // namespace oblanto
