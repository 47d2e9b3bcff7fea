#pragma once

// What the screen scanner sends to the lights of its "scancolor" listener for one colour.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "playlist/model/content/event_listeners.h"
#include "widgets/scanner/model/average_color.h"

namespace oblanto {

// One colour for the lights: red, green, blue and alpha from 0 to 1.
struct LightColor {
  double red = 0, green = 0, blue = 0, alpha = 0;
  static LightColor of(Rgba8 pixel);
  friend bool operator==(const LightColor&, const LightColor&) = default;
};

// "http://" + name + "/color/0?turn=on&blue=B&red=R&green=G&gain=A&mode=color": R, G and B the
// components times 255, A alpha times 100, each the shortest text that reads back the same, with
// a point ("255.0", "100.0").
std::string homekitLightUrl(const std::string& name, const LightColor& color);

// The component's template data with "red", "green", "blue" (0 to 255) and "alpha" (0 to 100)
// merged in; the colour wins.
nlohmann::json lightTemplateData(const nlohmann::json& mustacheData, const LightColor& color);

// One action's request: the URL text, or nothing to send.
struct LightRequest {
  std::string url;      // empty: nothing is sent for this action
  std::string refusal;  // why a request was refused, for the log; empty when the action just does not apply
  friend bool operator==(const LightRequest&, const LightRequest&) = default;
};

// One request an action, in order. "homekit" with method "deviceAction" and a "name" that is a
// host name or address with an optional port; "webservice" with a "url" template, rendered with
// the template's own scheme, host and port and percent-encoded values (a template that does not
// render is used as written). Any other action, or one without its param, sends nothing.
std::vector<LightRequest> lightRequests(const std::vector<EventAction>& actions, const LightColor& color,
                                        const nlohmann::json& mustacheData);

}  // namespace oblanto
