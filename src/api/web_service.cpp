#include "api/web_service.h"

#include <cerrno>
#include <cstring>

#include <chrono>
#include <variant>

#include "api/model/byte_range.h"
#include "api/model/request_dispatch.h"
#include "base/logging/cloud_log.h"
#include "base/logging/log.h"
#include "base/text.h"
#include "core/image/jpeg_encoding.h"
#include "core/image/screenshot_source.h"
#include "core/main_thread.h"
#include "core/peer_address_rule.h"

namespace oblanto {
namespace {

// The peers' screenshot is small: quality 10.
constexpr double kScreenshotJpegFactor = 0.1;

const char* refusalText(int status) {
  switch (status) {
    case 401: return "no valid token or peer secret";
    case 429: return "too many wrong tokens";
    default: return "caller not allowed";
  }
}

// The route word a path names; none when its first piece is none.
std::optional<RouteWord> wordOfPath(const std::string& path) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  const std::size_t end = path.find('/', 1);
  return routeWordFrom(std::string_view(path).substr(1, end == std::string::npos ? std::string::npos : end - 1));
}

}  // namespace

std::vector<IpSubnet> WebService::ownSubnets() {
  return options_.ownSubnets ? options_.ownSubnets() : machineSubnets();
}

WebService::WebService(Options options, ApiPlayer& player, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      player_(player),
      routes_(player_),
      server_([this](const ApiRequest& request) { return answer(request); },
              [this](const ApiRequest& head) { return bodyRule(head); }) {
  retry_.setSingleShot(true);
  retry_.setInterval(options_.retryInterval);
  connect(&retry_, &QTimer::timeout, this, &WebService::startOnMain);
  // Switched on in the settings file while the player runs: the port is tried at once. Switched
  // off, a waiting retry is dropped, so that switching it on again tries at once too.
  connect(&settings_, &ApiSettingsCache::changed, this, [this] {
    if (!startConditionsHold(*settings_.current())) retry_.stop();
    else if (!server_.running() && !retry_.isActive()) startOnMain();
  });
}

WebService::~WebService() {
  retry_.stop();
  // Handlers waiting for the main thread let go before the server's threads are joined.
  player_.close();
  server_.stop();
}

bool WebService::startConditionsHold(const ApiSettings& settings) {
  return settings.webservicesEnabled || settings.flingoType == "controller" || settings.flingoType == "actor";
}

void WebService::startServer() {
  if (isMainThread()) return startOnMain();
  QMetaObject::invokeMethod(this, &WebService::startOnMain, Qt::QueuedConnection);
}

void WebService::stopServer() {
  if (isMainThread()) return stopOnMain();
  QMetaObject::invokeMethod(this, &WebService::stopOnMain, Qt::QueuedConnection);
}

void WebService::startOnMain() {
  settings_.refresh();
  if (server_.running()) return;
  if (!startConditionsHold(*settings_.current())) {
    retry_.stop();
    return;
  }
  player_.reopen();
  bool started = server_.start(options_.address, options_.port);
  if (!started && options_.address == "::") started = server_.start("0.0.0.0", options_.port);
  if (started) {
    retry_.stop();
    LOG_INFO("server started on port: {}", server_.port());
    return;
  }
  const int error = server_.startError();
  LOG_WARNING("the local API cannot listen on port {}: {}", options_.port,
              error == EADDRINUSE ? std::string("the port is taken by another program")
                                  : std::string(error != 0 ? std::strerror(error) : "unknown error"));
  // The line above says it locally; the server hears of it by its own text.
  sendCloudReport("Webservice failed to start", LogLevel::failure);
  // A port busy for a moment must not leave the API dead until the next task or restart.
  retry_.start();
}

void WebService::stopOnMain() {
  settings_.refresh();
  const ApiSettings settings = *settings_.current();
  if (!startConditionsHold(settings)) retry_.stop();
  if (!server_.running()) return;
  if (startConditionsHold(settings)) return;
  // Stopping never waits for the handlers, which may be waiting for this very thread.
  server_.stop();
  LOG_INFO("server has been stopped");
}

int WebService::listeningPort() const { return server_.running() ? server_.port() : options_.port; }

ApiResponse WebService::answerScreenshot(const ApiRequest&, const ApiSettings& settings) {
  if (settings.flingoType != "actor") return ApiResponse::withStatus(404);
  // On the server's thread: the picture is made on the main thread, waited for a bounded time.
  const auto image = options_.screenshots ? options_.screenshots->takeScreenshot() : std::nullopt;
  if (!image || image->isNull()) return ApiResponse::withStatus(500);
  const auto jpeg = jpegData(*image, kScreenshotJpegFactor);
  if (!jpeg) return ApiResponse::withStatus(500);
  ApiResponse response{200, jpeg->toStdString(), "image/jpeg", {}, {}};
  response.headers.emplace_back("Accept-Ranges", "bytes");
  return response;
}

ApiResponse WebService::answer(const ApiRequest& request) {
  const auto settings = settings_.current();
  const AccessPolicy policy{settings->token, listeningPort()};
  const bool logged = logLimit_.admit();
  if (auto refusal = refuseBrowserRequest(request)) {
    if (logged)
      LOG_WARNING("refused a request from {} for {}: sent by a web page", request.remoteHost, loggable(request.path));
    return *refusal;
  }
  const auto now = std::chrono::steady_clock::now();
  const auto word = wordOfPath(request.path);
  const bool screenshot = request.method == "GET" && equalsIgnoringAsciiCase(request.path, "/getscreenshot");
  // The screenshot is the controllers' too: peers only, as their words.
  const RouteCallers pathCallers = screenshot ? RouteCallers::peer
                                   : word     ? callersOf(handlerOf(*word))
                                              : RouteCallers::integrator;
  // Nothing of the player is asked for a caller that is neither local nor shows the token, nor,
  // of the words for other players, for a caller that is no peer.
  bool admittedAsPeer = false;
  std::optional<ApiResponse> refusal;
  if (word && isControllerWord(handlerOf(*word))) {
    // A controller's media and choices are for the screens it found, at the addresses they were
    // found at: another host of the subnets is no peer of these words.
    PeerPolicy screens{{}, settings->peerSecret, policy.port};
    if (!isLocalCaller(request, policy.port)) {
      try {
        screens.screens = player_.flingoScreenAddresses();
      } catch (const MainThreadUnavailable&) {
        return ApiResponse::withStatus(503);
      }
    }
    refusal = refusePeer(request, screens, guesses_, now);
    admittedAsPeer = !refusal;
  } else if (pathCallers == RouteCallers::peer) {
    refusal = refusePeer(request, PeerPolicy{ownSubnets(), settings->peerSecret, policy.port}, guesses_, now);
    admittedAsPeer = !refusal;
  } else if (pathCallers == RouteCallers::integratorOrPeer && request.method == "POST" &&
             !isLocalCaller(request, policy.port)) {
    // Another player's play comes as a POST, which no page sends without an Origin; a caller
    // that is no peer may still be an integrator with the token.
    const PeerPolicy peers{ownSubnets(), settings->peerSecret, policy.port};
    const PeerVerdict verdict = judgePeer(request, peers);
    admittedAsPeer = verdict == PeerVerdict::peer;
    if (!admittedAsPeer) refusal = refuseCaller(std::nullopt, request, policy, guesses_, now);
    if (refusal && refusal->status == 403 && verdict != PeerVerdict::notPeer)
      refusal = refusePeer(request, peers, guesses_, now);
  } else {
    refusal = refuseCaller(std::nullopt, request, policy, guesses_, now);
  }
  if (refusal) {
    if (logged)
      LOG_WARNING("refused a request from {} for {} (Host {}): {}", request.remoteHost, loggable(request.path),
                  loggable(request.host.value_or("none")), refusalText(refusal->status));
    return *refusal;
  }
  if (screenshot) return withByteRange(answerScreenshot(request, *settings), request.range);

  auto dispatched = dispatchRequest(request, logged);
  if (auto* own = std::get_if<ApiResponse>(&dispatched)) return std::move(*own);
  const RouteCall& call = std::get<RouteCall>(dispatched);
  const RouteCallers callers = callersOf(handlerOf(call.word));
  // The gate answers as the route would, before a local caller is asked for the token.
  if (callers != RouteCallers::peer && !settings->webservicesEnabled) return ApiResponse::withStatus(404);
  if (auto refusal = admittedAsPeer ? std::nullopt : refuseCaller(call.word, request, policy, guesses_, now)) {
    if (logged)
      LOG_WARNING("refused {} from {}: {}", toString(call.word), request.remoteHost, refusalText(refusal->status));
    return *refusal;
  }
  try {
    RouteContext context{request.remoteHost, request.path};
    if (call.word == RouteWord::flingoselection) context.ownSubnets = ownSubnets();
    return withByteRange(routes_.handle(call, context, *settings), request.range);
  } catch (const MainThreadUnavailable&) {
    if (logged) LOG_WARNING("{} from {}: the player did not answer in time", toString(call.word), request.remoteHost);
    return ApiResponse::withStatus(503);
  }
}

std::variant<std::size_t, ApiResponse> WebService::bodyRule(const ApiRequest& head) {
  const auto word = wordOfPath(head.path);
  if (!word || *word != RouteWord::flingo || head.method != "POST") return HttpApiServer::kMaxBodyBytes;
  // A large hand-over only from a peer player: nobody else makes the player read 64 MiB.
  if (auto refusal = refuseBrowserRequest(head)) return *refusal;
  const auto settings = settings_.current();
  const PeerPolicy peers{ownSubnets(), settings->peerSecret, listeningPort()};
  if (auto refusal = refusePeer(head, peers, guesses_, std::chrono::steady_clock::now())) {
    if (logLimit_.admit())
      LOG_WARNING("refused a hand-over from {}: {}", head.remoteHost, refusalText(refusal->status));
    return *refusal;
  }
  return HttpApiServer::kMaxLargeBodyBytes;
}

}  // namespace oblanto
