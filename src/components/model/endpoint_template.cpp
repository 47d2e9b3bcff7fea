/*
 * Fills an address template while its scheme and host stay literal. The text is split where the
 * host ends; the front is checked, and only the rest is rendered. A refusal returns an empty
 * address with the reason.
 */
#include "components/model/endpoint_template.h"

#include "base/encoding.h"
#include "base/text.h"
#include "components/model/templated_text.h"

namespace oblanto {
namespace {

// Walks nested objects and arrays and encodes their strings; keys, numbers and other values stay
// as they are.
nlohmann::json percentEncoded(const nlohmann::json& data) {
  if (data.is_string()) return percentEncode(data.get<std::string>());
  if (data.is_object() || data.is_array()) {
    nlohmann::json copy = data;
    for (auto& item : copy) item = percentEncoded(item);
    return copy;
  }
  return data;
}

EndpointAddress refused(std::string why) { return {"", std::move(why)}; }

}  // namespace

EndpointAddress renderEndpointAddress(const std::string& templateText, const nlohmann::json& data) {
  const auto separator = templateText.find("://");
  if (separator == std::string::npos) return refused("it names no literal http or https host");
  const std::string scheme = lowerAscii(templateText.substr(0, separator));
  if (scheme != "http" && scheme != "https") return refused("only http and https are requested");
  // When nothing follows the host this is npos, and substr then takes all that remains.
  const auto authorityEnd = templateText.find_first_of("/?#", separator + 3);
  const std::string authority = templateText.substr(separator + 3, authorityEnd - separator - 3);
  if (authority.empty()) return refused("it names no host");
  if (authority.find("{{") != std::string::npos || authority.find("}}") != std::string::npos)
    return refused("its host comes from template data");
  if (authority.find('@') != std::string::npos) return refused("it carries credentials in the address");
  if (authorityEnd == std::string::npos) return {scheme + "://" + authority, ""};
  const std::string rest = templateText.substr(authorityEnd);
  // The data is encoded before rendering, so the template's own slashes and question marks stay as
  // written.
  const auto rendered = renderTemplateUnescaped(rest, percentEncoded(data));
  // If rendering fails, the rest is used unrendered and the last field is true.
  return {scheme + "://" + authority + rendered.value_or(rest), "", !rendered};
}

}  // namespace oblanto
