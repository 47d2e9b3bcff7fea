/*
 * Renders mustache templates over JSON data. The public functions share one path: the JSON is
 * converted to the library's data tree, the template is compiled and rendered, and a failure at
 * either step becomes an empty optional. The templated text functions turn that empty optional
 * back into the raw text, so their callers always get something to show.
 */
#include "components/model/templated_text.h"

#include <kainjow/mustache.hpp>

namespace oblanto {
namespace {

namespace km = kainjow::mustache;

// Recurses through objects and lists. Numbers become their JSON text, so 1.5 is inserted as "1.5",
// and null becomes an empty string.
km::data toData(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::object: {
      km::data out{km::data::type::object};
      for (const auto& [key, item] : value.items()) out.set(key, toData(item));
      return out;
    }
    case nlohmann::json::value_t::array: {
      km::data out{km::data::type::list};
      for (const auto& item : value) out.push_back(toData(item));
      return out;
    }
    case nlohmann::json::value_t::string: return km::data{value.get<std::string>()};
    case nlohmann::json::value_t::boolean: return km::data{value.get<bool>()};
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded: return km::data{std::string()};
    default: return km::data{value.dump()};  // numbers print as JSON writes them
  }
}

std::optional<std::string> render(const std::string& text, const nlohmann::json& data, bool escape) {
  try {
    km::mustache tmpl{text};
    if (!tmpl.is_valid()) return std::nullopt;
    // The library escapes {{x}} for HTML by default; a function that returns its input unchanged
    // switches that off for this template only.
    if (!escape) tmpl.set_custom_escape([](const std::string& s) { return s; });
    // Data that is not an object has no keys to look up, so it is replaced by an empty object.
    std::string out = tmpl.render(toData(data.is_object() ? data : nlohmann::json::object()));
    // Checked again because rendering can fail after a good compile, for instance on a partial
    // whose own text is malformed.
    if (!tmpl.is_valid()) return std::nullopt;
    return out;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> renderTemplate(const std::string& text, const nlohmann::json& data) {
  return render(text, data, true);
}

std::optional<std::string> renderTemplateUnescaped(const std::string& text, const nlohmann::json& data) {
  return render(text, data, false);
}

bool compilesAsTemplate(const std::string& text) {
  try {
    return km::mustache{text}.is_valid();
  } catch (const std::exception&) {
    return false;
  }
}

std::string renderTemplatedText(const std::string& raw, const nlohmann::json& data) {
  return renderTemplate(raw, data).value_or(raw);
}

std::string renderTemplatedTextUnescaped(const std::string& raw, const nlohmann::json& data) {
  return renderTemplateUnescaped(raw, data).value_or(raw);
}

}  // namespace oblanto
