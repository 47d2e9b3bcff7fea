#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace oblanto {

// Renders a logic-less template over the data: {{x}} HTML-escaped, {{{x}}} as is, a missing key as
// nothing. None when the template does not compile or render.
std::optional<std::string> renderTemplate(const std::string& text, const nlohmann::json& data);

// As renderTemplate, with {{x}} inserted as is too: for texts that are not HTML, such as a QR code's.
std::optional<std::string> renderTemplateUnescaped(const std::string& text, const nlohmann::json& data);

// Whether the text compiles as a template. One that does may still fail to render: a partial
// ({{> name}}) takes its template from the data.
bool compilesAsTemplate(const std::string& text);

// The text of text-like components: the rendered template, else the raw text unchanged.
std::string renderTemplatedText(const std::string& raw, const nlohmann::json& data);
std::string renderTemplatedTextUnescaped(const std::string& raw, const nlohmann::json& data);

}  // namespace oblanto
