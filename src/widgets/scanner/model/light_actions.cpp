/*
 * Turns one colour, held as fractions from 0 to 1, into the URLs that light actions request;
 * sending them is left to the caller. lightRequests takes the actions in order and builds each URL
 * either from a light's name or by rendering the action's own template with the colour merged into
 * its data. Both ways scale the colour through the same two helpers, so they carry the same
 * numbers.
 */
#include "widgets/scanner/model/light_actions.h"

#include "base/host_name.h"
#include "base/text.h"
#include "components/model/endpoint_template.h"
#include "playback/model/template_data.h"

namespace oblanto {
namespace {

double byteScale(double component) { return component * 255.0; }
// An alpha byte of 51 is 0.2 as a fraction and leaves as a gain of 20, not 51.
double gainScale(double alpha) { return alpha * 100.0; }

}  // namespace

LightColor LightColor::of(Rgba8 pixel) {
  return {pixel.red / 255.0, pixel.green / 255.0, pixel.blue / 255.0, pixel.alpha / 255.0};
}

std::string homekitLightUrl(const std::string& name, const LightColor& color) {
  return "http://" + name + "/color/0?turn=on&blue=" + decimalText(byteScale(color.blue)) +
         "&red=" + decimalText(byteScale(color.red)) + "&green=" + decimalText(byteScale(color.green)) +
         "&gain=" + decimalText(gainScale(color.alpha)) + "&mode=color";
}

nlohmann::json lightTemplateData(const nlohmann::json& mustacheData, const LightColor& color) {
  // Anything but an object, null included, gives way to an empty object, so the colour keys have
  // something to merge into.
  nlohmann::json data = mustacheData.is_object() ? mustacheData : nlohmann::json::object();
  deepMerge(data, nlohmann::json{{"blue", byteScale(color.blue)},
                                 {"red", byteScale(color.red)},
                                 {"green", byteScale(color.green)},
                                 {"alpha", gainScale(color.alpha)}});
  return data;
}

std::vector<LightRequest> lightRequests(const std::vector<EventAction>& actions, const LightColor& color,
                                        const nlohmann::json& mustacheData) {
  std::vector<LightRequest> requests;
  requests.reserve(actions.size());
  for (const auto& action : actions) {
    const auto params = paramsDictionary(action.method.params);
    LightRequest request;
    if (action.target.type == "homekit" && action.method.type == "deviceAction" && params.contains("name")) {
      const std::string& name = params.at("name");
      // Only a device: a "/", "@", "?" or "#" would turn the name into another address.
      if (auto refused = refuseHostAndPort(name)) request.refusal = "light name " + *refused;
      else request.url = homekitLightUrl(name, color);
    } else if (action.target.type == "webservice" && params.contains("url")) {
      const EndpointAddress address = renderEndpointAddress(params.at("url"), lightTemplateData(mustacheData, color));
      request.url = address.url;
      request.refusal = address.refusal;
    }
    // Pushed even when neither branch applied and both texts are empty, so the result at index i
    // belongs to action i.
    requests.push_back(std::move(request));
  }
  return requests;
}

}  // namespace oblanto
