// Qt's own messages (its warnings, QML's, those of a named category) in the player's log: in the
// log file's format and at their level, and none raw on standard error.

#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>

#include <QByteArray>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include "base/logging/log.h"
#include "base/logging/logging_setup.h"
#include "core/qt_message_log.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

Q_LOGGING_CATEGORY(probeCategory, "oblanto.probe")

std::string textOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Standard error into a file while it lives.
class CapturedStandardError {
 public:
  explicit CapturedStandardError(const std::filesystem::path& file) : file_(file), saved_(::dup(STDERR_FILENO)) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  ~CapturedStandardError() { restore(); }
  std::string text() {
    restore();
    return textOf(file_);
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  std::filesystem::path file_;
  int saved_;
};

// A view of one item, under QtQuick, made and let go.
void loadView(const char* item) {
  QQmlEngine engine;
  QQmlComponent component(&engine);
  component.setData(QByteArray("import QtQuick\n") + item + "\n", QUrl(QStringLiteral("file:///views/Probe.qml")));
  std::unique_ptr<QObject> object(component.create());
  EXPECT_TRUE(object) << component.errorString().toStdString();
}

TEST(QtMessageLog, QtsMessagesReachTheLogFileInItsFormatAndNotTheConsoleRaw) {
  testing::TempDir dir;
  std::ostringstream console;
  LoggingOptions options;
  options.folder = dir.path() / "Logs";
  options.advancedLogging = true;
  options.console = std::make_shared<spdlog::sinks::ostream_sink_mt>(console);
  configureLogging(options);
  routeQtMessagesToLog();

  struct Case {
    const char* what;
    std::function<void()> raise;
    // The log file's line after its time stamp, as a pattern. Where Qt knows the place (a view's
    // file; a C++ file in a debug build), the text begins with it.
    const char* line;
  };
  const std::initializer_list<Case> cases{
      {"a warning of Qt's", [] { qWarning("Cannot open: file:///gone/picture.png"); },
       R"(WARNING: Qt - (\S+: )?Cannot open: file:///gone/picture\.png)"},
      {"a critical message of a named category", [] { qCCritical(probeCategory, "the device is gone"); },
       R"(ERROR: Qt - oblanto\.probe: (\S+: )?the device is gone)"},
      {"an information", [] { qInfo("%d pictures", 3); }, R"(INFO: Qt - (\S+: )?3 pictures)"},
      {"a debug message", [] { qDebug() << "at" << 0.5; }, R"(DEBUG: Qt - (\S+: )?at 0\.5)"},
      {"a view's picture that is gone", [] { loadView("Image { source: \"file:///gone/picture.png\" }"); },
       R"(WARNING: Qt - file:///views/Probe\.qml:2:\d+: QML \w+: Cannot open: file:///gone/picture\.png)"},
      {"a view's own warning", [] { loadView("Item { Component.onCompleted: console.warn(\"from the view\") }"); },
       R"(WARNING: Qt - file:///views/Probe\.qml:2: from the view)"},
      {"the engine's warning about a view", [] { loadView("Item { width: missing.value }"); },
       R"(WARNING: Qt - file:///views/Probe\.qml:2:\d+: ReferenceError: missing is not defined)"},
  };
  CapturedStandardError standardError(dir.path() / "stderr");
  for (const Case& c : cases) c.raise();
  log::flush();
  const std::string raw = standardError.text();
  const std::string file = textOf(currentLogFile());
  shutdownLogging();

  for (const Case& c : cases) {
    const std::regex line(std::string(R"((^|\n)\d{4}-\d\d-\d\d \d\d:\d\d:\d\d )") + c.line + "\n");
    EXPECT_TRUE(std::regex_search(file, line)) << c.what << "\n" << file;
  }
  EXPECT_TRUE(
      std::regex_search(console.str(), std::regex("WARNING Qt - (\\S+: )?Cannot open: file:///gone/picture\\.png\n")))
      << console.str();
  EXPECT_EQ(raw, "") << "raw on standard error";
}

}  // namespace
}  // namespace oblanto
