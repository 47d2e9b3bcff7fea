#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "api/api_settings_cache.h"
#include "api/http_api_server.h"
#include "api/model/api_access.h"
#include "api/model/api_routes.h"
#include "api/model/request_log_limit.h"
#include "base/listen_retry.h"

namespace oblanto {

class ScreenshotSource;

// The local HTTP API: its server on the port (8005 for the player) runs while the setting
// `webservices_enabled` is on or the player has the Flingo role "controller" or "actor", and is
// started when the settings file switches it on. A start that fails is logged and tried again
// every kRetryInterval while those conditions hold. Requests are
// answered on the server's threads: browsers' cross-site requests are refused first, then callers
// that are neither local nor show the token (of the peer words and the screenshot: callers that
// are no peer), then the dispatch, the enable gate, the token check of local integrators and the
// route. A hand-over's body may reach 64 MiB once its head passed the peer rule; every other
// body stays within the server's small bound.
// Made and destroyed on the main thread; startServer() and stopServer() from any thread.
class WebService final : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::seconds kRetryInterval = kListenRetryInterval;

  struct Options {
    int port = 8005;             // 0: any free port (tests)
    std::string address = "::";  // IPv6 and IPv4; "0.0.0.0" when the machine has no IPv6
    std::chrono::milliseconds retryInterval = kRetryInterval;
    // The picture that "/getscreenshot" answers with; outlives the service. None: no picture (500).
    ScreenshotSource* screenshots = nullptr;
    // The subnets of this machine's interfaces, whose callers are peers; none: the machine's
    // own, read from the kernel's interface list.
    std::function<std::vector<IpSubnet>()> ownSubnets = nullptr;
  };

  // `player` outlives the service.
  WebService(Options options, ApiPlayer& player, QObject* parent = nullptr);
  ~WebService() override;

  void startServer();
  void stopServer();
  bool running() const { return server_.running(); }
  // A failed start waits for its next try.
  bool retrying() const { return retry_.isActive(); }
  int port() const { return server_.port(); }
  // Answers one request as the server does (on any thread).
  ApiResponse answer(const ApiRequest& request);

 private:
  void startOnMain();
  void stopOnMain();
  static bool startConditionsHold(const ApiSettings& settings);
  ApiResponse answerScreenshot(const ApiRequest& request, const ApiSettings& settings);
  // The body a request may send, from its head.
  std::variant<std::size_t, ApiResponse> bodyRule(const ApiRequest& head);
  // The port callers name: the bound one once started.
  int listeningPort() const;
  // The own subnets: the machine's, unless the options name others.
  std::vector<IpSubnet> ownSubnets();

  Options options_;
  ApiPlayer& player_;
  ApiRoutes routes_;
  ApiSettingsCache settings_;
  RequestLogLimit logLimit_;
  TokenGuessLimit guesses_;
  QTimer retry_;
  HttpApiServer server_;
};

}  // namespace oblanto
