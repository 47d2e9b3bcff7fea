#pragma once

#include <QUrl>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace oblanto {

// What a template that does not render gives: its text as written (bids, proofs of play), or no
// URL at all (the manifest).
enum class UnrenderedVioohURL { asWritten, refused };

// A VIOOH URL template rendered with `data`: the host comes from the template as written, the
// data only fills the path and query; none when the text is refused (why in `refusal`) or no web
// address.
std::optional<QUrl> renderVioohURL(const std::string& templateText, const nlohmann::json& data, std::string* refusal,
                                   UnrenderedVioohURL unrendered = UnrenderedVioohURL::asWritten);

}  // namespace oblanto
