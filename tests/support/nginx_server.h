#pragma once

// A real nginx for tests, without root: on 127.0.0.1 and a free port, with its own prefix, one
// process, and an access log that records every request with its time:
// "<seconds since 1970 with ms> <request URI> <status> <body bytes sent>".

#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/event_loop_wait.h"

namespace oblanto::testing {

class NginxServer {
 public:
  struct Request {
    double msec = 0;
    std::string uri;
    int status = 0;
    long long bytes = 0;
  };

  // Serves `prefix`/www; `locations` goes into the server block as written, `listenOptions` into
  // its listen line ("ssl", with the certificate among the locations).
  NginxServer(std::filesystem::path prefix, const std::string& locations, const std::string& listenOptions = "")
      : prefix_(std::move(prefix)), listenOptions_(listenOptions) {
    std::filesystem::create_directories(prefix_ / "www");
    for (int attempt = 0; attempt < 8 && port_ == 0; ++attempt) {
      const int port = candidatePort();
      writeConfig(port, locations);
      process_.setProcessChannelMode(QProcess::MergedChannels);
      const QString p = QString::fromStdString(prefix_.string());
      process_.start(QStringLiteral("/usr/sbin/nginx"), {"-p", p, "-e", p + "/error.log", "-c", p + "/nginx.conf", "-g",
                                                         "daemon off; master_process off; pid " + p + "/nginx.pid;"});
      const bool up = spinUntil(
          [&] {
            if (process_.state() == QProcess::NotRunning) return true;
            QTcpSocket probe;
            probe.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
            return probe.waitForConnected(1000);
          },
          15000);
      if (up && process_.state() == QProcess::Running) {
        port_ = port;
      } else {
        // Another process holds the port, or this one never answered: the next attempt takes another.
        process_.kill();
        process_.waitForFinished(5000);
      }
    }
  }
  ~NginxServer() {
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path, const std::string& scheme = "http") const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
  }
  const std::filesystem::path& root() const { return prefix_; }
  std::filesystem::path www() const { return prefix_ / "www"; }
  // What nginx said, and its error log.
  std::string output() {
    std::ifstream log(prefix_ / "error.log");
    std::stringstream text;
    text << log.rdbuf();
    return process_.readAll().toStdString() + text.str();
  }

  void write(const std::string& path, const std::string& text) const {
    const auto file = www() / path.substr(path.front() == '/' ? 1 : 0);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }

  // Every request logged so far, in order.
  std::vector<Request> requests() const {
    std::vector<Request> out;
    std::ifstream log(prefix_ / "access.log");
    std::string line;
    while (std::getline(log, line)) {
      std::istringstream fields(line);
      Request r;
      if (fields >> r.msec >> r.uri >> r.status >> r.bytes) out.push_back(r);
    }
    return out;
  }
  // The requests whose URI holds `part`.
  std::vector<Request> requests(const std::string& part) const {
    std::vector<Request> out;
    for (auto& r : requests())
      if (r.uri.find(part) != std::string::npos) out.push_back(r);
    return out;
  }

 private:
  // A port below the range the system hands out for outgoing connections (32768 and up), so no
  // client socket of a parallel test takes it between the check and nginx's bind.
  static int candidatePort() {
    for (int tries = 0; tries < 100; ++tries) {
      const int port = 20000 + static_cast<int>(QRandomGenerator::global()->bounded(12000));
      QTcpServer server;
      if (server.listen(QHostAddress::LocalHost, static_cast<quint16>(port))) return port;
    }
    return 20000;
  }

  void writeConfig(int port, const std::string& locations) const {
    const std::string p = prefix_.string();
    std::ofstream(prefix_ / "nginx.conf") << "error_log " << p << "/error.log;\n"
                                          << "events { worker_connections 256; }\n"
                                          << "http {\n"
                                          << "  log_format t '$msec $request_uri $status $body_bytes_sent';\n"
                                          << "  access_log " << p << "/access.log t;\n"
                                          << "  types { text/xml xml; video/mp4 mp4; image/png png; image/gif gif; }\n"
                                          << "  default_type application/octet-stream;\n"
                                          << "  client_body_temp_path " << p << "/tmp-body;\n"
                                          << "  proxy_temp_path " << p << "/tmp-proxy;\n"
                                          << "  fastcgi_temp_path " << p << "/tmp-fastcgi;\n"
                                          << "  uwsgi_temp_path " << p << "/tmp-uwsgi;\n"
                                          << "  scgi_temp_path " << p << "/tmp-scgi;\n"
                                          << "  server {\n"
                                          << "    listen 127.0.0.1:" << port << " " << listenOptions_ << ";\n"
                                          << "    root " << p << "/www;\n"
                                          << locations << "\n"
                                          << "  }\n"
                                          << "}\n";
  }

  std::filesystem::path prefix_;
  std::string listenOptions_;
  QProcess process_;
  int port_ = 0;
};

}  // namespace oblanto::testing
