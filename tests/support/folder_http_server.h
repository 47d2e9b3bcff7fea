#pragma once

// A real HTTP server for tests: python3 -m http.server on 127.0.0.1 and a free port, serving one
// folder.

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <string>

#include "support/event_loop_wait.h"

namespace oblanto::testing {

// A Python HTTP server on 127.0.0.1: python3 with the given arguments, which prints "port N"
// once it listens (as http.server does).
class LocalHttpServer {
 public:
  explicit LocalHttpServer(const QStringList& arguments) {
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(QStringLiteral("/usr/bin/python3"), arguments);
    const QRegularExpression served(QStringLiteral("port (\\d+)"));
    QByteArray out;
    spinUntil(
        [&] {
          out += process_.readAll();
          const auto m = served.match(QString::fromUtf8(out));
          if (m.hasMatch()) port_ = m.captured(1).toInt();
          return port_ != 0 || process_.state() == QProcess::NotRunning;
        },
        20000);
  }
  ~LocalHttpServer() {
    process_.kill();
    process_.waitForFinished(5000);
  }
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + "/" + path; }

 private:
  QProcess process_;
  int port_ = 0;
};

// python3 -m http.server on a free port, serving one folder.
class FolderHttpServer : public LocalHttpServer {
 public:
  explicit FolderHttpServer(const QString& folder)
      : LocalHttpServer({"-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", folder}) {}
};

// The same, and GET /redirect?to=<address>[&status=<code>] answers with that redirect
// (tests/support/redirecting_http_server.py).
class RedirectingHttpServer : public LocalHttpServer {
 public:
  explicit RedirectingHttpServer(const QString& folder)
      : LocalHttpServer({QStringLiteral(OBLANTO_SOURCE_DIR "/tests/support/redirecting_http_server.py"),
                         QStringLiteral("0"), folder}) {}
  // The address that redirects to `to`.
  std::string redirectTo(const std::string& to, int status = 301) const {
    return url("redirect?status=" + std::to_string(status) +
               "&to=" + QUrl::toPercentEncoding(QString::fromStdString(to)).toStdString());
  }
};

}  // namespace oblanto::testing
