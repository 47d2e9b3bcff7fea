// libFuzzer target: any request through the local API's dispatch and its route handlers, over a
// player that does nothing. Bytes decide the method, the path, the query, the body and the
// settings. A request may be refused, but must never crash, hang or throw anything but the
// player's own "main thread gone", and every answer is a status an HTTP answer can carry.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>

#include "api/model/api_routes.h"
#include "api/model/request_dispatch.h"
#include "support/stub_api_player.h"

using namespace oblanto;

namespace {

// Answers a volume and an opacity, so the readers' formatting runs too.
class AnsweringPlayer final : public testing::StubApiPlayer {
 public:
  explicit AnsweringPlayer(float level) : level_(level) {}
  std::optional<float> volume(const ComponentSelector&) override { return level_; }
  std::optional<float> opacity(const std::string&) override { return level_; }
  bool sleep() override { return true; }

 private:
  float level_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider bytes(data, size);
  static const char* const kMethods[] = {"GET", "POST", "PUT", "DELETE", "OPTIONS"};
  ApiRequest request;
  request.method = kMethods[bytes.ConsumeIntegralInRange<std::size_t>(0, 4)];
  request.path = bytes.ConsumeRandomLengthString(256);
  if (bytes.ConsumeBool()) request.query = bytes.ConsumeRandomLengthString(2048);
  request.remoteHost = bytes.ConsumeBool() ? "127.0.0.1" : "10.1.2.3";
  ApiSettings settings;
  settings.webservicesEnabled = bytes.ConsumeBool();
  settings.flingoType = bytes.ConsumeBool() ? "actor" : "off";
  if (bytes.ConsumeBool()) settings.usbcallAllowedDevices.emplace_back(0x16c0, 0x05df);
  AnsweringPlayer player(bytes.ConsumeFloatingPoint<float>());
  request.body = bytes.ConsumeRemainingBytesAsString();

  const auto dispatched = dispatchRequest(request, false);
  ApiResponse answer;
  if (const auto* call = std::get_if<RouteCall>(&dispatched)) {
    ApiRoutes routes(player);
    answer = routes.handle(*call, RouteContext{request.remoteHost, request.path}, settings);
  } else {
    answer = std::get<ApiResponse>(dispatched);
  }
  if (answer.status < 100 || answer.status > 599) __builtin_trap();
  if (!answer.body.empty() && answer.contentType.empty()) __builtin_trap();  // a body says what it is
  return 0;
}
