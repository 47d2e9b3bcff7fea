#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "api/model/api_exchange.h"
#include "api/model/api_player.h"
#include "api/model/request_dispatch.h"
#include "base/ip_subnet.h"

namespace oblanto {

// The settings the routes read, as the server last saw them.
struct ApiSettings {
  bool webservicesEnabled = false;
  std::string flingoType = "off";
  std::string token;
  std::string peerSecret;
  // (vendor, product) pairs usbcall may write to.
  std::vector<std::pair<std::int64_t, std::int64_t>> usbcallAllowedDevices;
  bool operator==(const ApiSettings&) const = default;
};

// Where a route call comes from.
struct RouteContext {
  std::string host;  // the caller's address
  std::string path;  // the request's path (debug reads its last component)
  std::vector<IpSubnet> ownSubnets{};  // of this machine's interfaces
};

// The route handlers of the playback, time, sync, state, volume, screen, notification, device,
// debug and menu routes, and those an actor serves its controllers (answering 404 on any other
// role), and those a controller serves its peers and its own views (answering 404 on any other
// role). Every read of the query checks the
// value's type; a selector key present with another type answers 400.
class ApiRoutes {
 public:
  explicit ApiRoutes(ApiPlayer& player) : player_(player) {}

  // Throws MainThreadUnavailable from the player.
  ApiResponse handle(const RouteCall& call, const RouteContext& context, const ApiSettings& settings);

 private:
  ApiResponse handlePlay(const ApiQuery& query, const RouteContext& context);
  ApiResponse handleStop(const ApiQuery& query, const RouteContext& context);
  ApiResponse handleResume(const ApiQuery& query);
  ApiResponse handlePause(const ApiQuery& query);
  ApiResponse handleSkip(const RouteContext& context);
  ApiResponse handlePrevious(const RouteContext& context);
  ApiResponse handleSkipto(const ApiQuery& query);
  ApiResponse handleVideoskip(const ApiQuery& query);
  ApiResponse handleSync(const ApiQuery& query);
  ApiResponse handleSetstate(const ApiQuery& query);
  ApiResponse handleVolume(const ApiQuery& query);
  ApiResponse handleGetvolume(const ApiQuery& query);
  ApiResponse handleChangeVolume(const ApiQuery& query, float sign);
  ApiResponse handleNotification(const ApiQuery& query);
  ApiResponse handleRotate(const ApiQuery& query);
  ApiResponse handleOpacity(const ApiQuery& query);
  ApiResponse handleGetopacity(const ApiQuery& query);
  ApiResponse handleDebug(const ApiQuery& query, const RouteContext& context);
  ApiResponse handleUsbcall(const ApiQuery& query, const ApiSettings& settings);
  ApiResponse handleSavearrangement();
  ApiResponse handleGetmenuinformation(const ApiQuery& query);
  ApiResponse handleGeticon(const ApiQuery& query);
  // The words an actor serves its controllers, gated by the role.
  ApiResponse handleActor(RouteWord word, const ApiQuery& query, const RouteContext& context);
  ApiResponse handleFlingo(const ApiQuery& query, const RouteContext& context);
  ApiResponse handleControl(const ApiQuery& query);
  ApiResponse handleClearflingo(const ApiQuery& query);
  ApiResponse handleIdentifyscreen(const ApiQuery& query);
  ApiResponse handleFlingoblur(const ApiQuery& query);
  ApiResponse handleFlingobackground(const ApiQuery& query);
  ApiResponse handleFlingosound(const ApiQuery& query);
  // The words a controller serves, gated by the role.
  ApiResponse handleController(RouteWord word, const ApiQuery& query, const RouteContext& context);
  ApiResponse handleGetmedia(const ApiQuery& query);
  ApiResponse handleFlingoselection(const ApiQuery& query, const RouteContext& context);

  ApiPlayer& player_;
};

// The largest preview picture geticon answers with.
inline constexpr std::uintmax_t kPreviewFileLimit = 64u << 20;

// Limits of a notification's texts, in characters.
inline constexpr std::size_t kNotificationHeadlineLimit = 256;
inline constexpr std::size_t kNotificationTextLimit = 2048;

// The words an actor serves its controllers.
bool isActorWord(RouteWord word);
// The words a controller serves its peers and its own views.
bool isControllerWord(RouteWord word);

// The time of a video's frame that getmedia's preview shows, in seconds.
inline constexpr double kMediaPreviewSeconds = 0.5;

// The first `limit` characters of UTF-8 text.
std::string firstCharacters(std::string_view text, std::size_t limit);

}  // namespace oblanto
