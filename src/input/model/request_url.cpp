/*
 * Fills a URL template in two passes, so that data cannot change the URL's structure. First the
 * template is rendered with numbered markers in place of the values, which shows where each value
 * would land. If a marker falls within scheme, host or port, the URL is refused; otherwise each
 * marker is swapped for its percent-encoded value.
 */
#include "input/model/request_url.h"

#include <vector>

#include "base/encoding.h"
#include "base/text.h"
#include "components/model/templated_text.h"
#include "input/model/event_handling_error.h"

namespace oblanto {
namespace {

constexpr char kMarkStart = '\x01';
constexpr char kMarkEnd = '\x02';

// Where the host and port end: the first "/", "?" or "#" after "scheme://", else the end.
std::size_t authorityEnd(const std::string& text) {
  const std::size_t scheme = text.find("://");
  const std::size_t from = scheme == std::string::npos ? 0 : scheme + 3;
  const std::size_t end = text.find_first_of("/?#", from);
  return end == std::string::npos ? text.size() : end;
}

// The data with every text and number replaced by a marker naming its place in `values`.
nlohmann::json marked(const nlohmann::json& value, std::vector<std::string>& values) {
  if (value.is_object()) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [key, item] : value.items()) out[key] = marked(item, values);
    return out;
  }
  if (value.is_array()) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& item : value) out.push_back(marked(item, values));
    return out;
  }
  // Empty texts, booleans and null pass through unchanged: they bring no characters of their own
  // that need encoding, or keep their type for the template.
  if ((value.is_string() && !value.get<std::string>().empty()) || value.is_number()) {
    values.push_back(value.is_string() ? value.get<std::string>() : value.dump());
    return std::string(1, kMarkStart) + std::to_string(values.size() - 1) + std::string(1, kMarkEnd);
  }
  return value;
}

std::string withoutMarks(std::string text) {
  std::erase(text, kMarkStart);
  std::erase(text, kMarkEnd);
  return text;
}

[[noreturn]] void refuse(const std::string& text) {
  throw EventHandlingError(EventHandlingError::Kind::invalidRequestUrl, text);
}

}  // namespace

void normalizeRequestURL(std::string& text) {
  text = std::string(trimmedUnicodeSpace(text));
  if (!text.starts_with("http://") && !text.starts_with("https://")) text = "http://" + text;
}

std::string fillRequestURL(const std::string& normalized, const nlohmann::json& data) {
  // Once the mark bytes are gone from the template, a start mark in the rendered text comes from
  // marked().
  const std::string tmpl = withoutMarks(normalized);
  std::vector<std::string> values;
  const auto rendered = renderTemplateUnescaped(tmpl, marked(data, values));
  if (!rendered) {
    // Without a rendering there are no markers to look for, so an open tag in the host part is
    // itself the ground for refusal.
    if (tmpl.substr(0, authorityEnd(tmpl)).find("{{") != std::string::npos) refuse(tmpl);
    return tmpl;
  }
  const std::string& text = *rendered;
  if (text.substr(0, authorityEnd(text)).find(kMarkStart) != std::string::npos) refuse(tmpl);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != kMarkStart) {
      out.push_back(text[i]);
      continue;
    }
    const std::size_t end = text.find(kMarkEnd, i);
    if (end == std::string::npos) break;
    const std::size_t index = std::stoul(text.substr(i + 1, end - i - 1));
    if (index < values.size()) out += percentEncode(values[index]);
    // Lands on the end mark, and the loop's increment then steps past it.
    i = end;
  }
  return out;
}

}  // namespace oblanto
