/*
 * Turns a request into either a finished error answer or a RouteCall. The second piece of the path
 * names the route, and GET takes its values from the query text while POST takes them from a JSON
 * body. Both then go through routeFor, which looks the word up last, so a missing query or a bad
 * body is answered with 400 even when the word is unlisted.
 */
#include "api/model/request_dispatch.h"

#include "base/logging/log.h"
#include "base/text.h"

namespace oblanto {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs two characters after the "%". A cut or non-hex one, as in "50%" or "%zz", is
    // kept as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hexDigit(text[i + 1]);
      const int low = hexDigit(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  // Checked only after all escapes are decoded, since one UTF-8 character may be spread over
  // several of them.
  return validUtf8(out);
}

// The pieces of the path between "/", empty ones kept.
std::vector<std::string_view> pathPieces(std::string_view path) {
  // "/play/x" gives "", "play" and "x", so the route word is at index 1. A path without "/" gives
  // a single piece, which the callers answer with 404.
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    pieces.push_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return pieces;
}

std::variant<ApiResponse, RouteCall> routeFor(std::string_view word, ApiQuery query) {
  const auto route = routeWordFrom(word);
  if (!route) return ApiResponse::withStatus(501);
  return RouteCall{*route, std::move(query)};
}

}  // namespace

std::string loggable(std::string_view text) { return loggableText(text, 200); }

ApiQuery parseQueryText(std::string_view query, bool keepCase) {
  ApiQuery out = ApiQuery::object();
  std::size_t start = 0;
  // The last piece sets start to size + 1, which ends the loop. An empty query runs once with an
  // empty piece and yields an empty object.
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view piece = query.substr(start, end - start);
    if (!piece.empty()) {
      const std::size_t equals = piece.find('=');
      std::string key = percentDecoded(piece.substr(0, equals));
      std::string value = equals == std::string_view::npos ? std::string() : percentDecoded(piece.substr(equals + 1));
      // Assignment lets a later duplicate replace an earlier one: "Volume=1&volume=2" leaves
      // volume at "2" unless keepCase holds the two apart. A piece with an empty key, such as
      // "=5", is dropped.
      if (!key.empty()) out[keepCase ? key : lowerAscii(key)] = std::move(value);
    }
    start = end + 1;
  }
  return out;
}

std::variant<ApiResponse, RouteCall> dispatchRequest(const ApiRequest& request, bool logRequest) {
  if (request.method == "PUT") {
    if (logRequest) LOG_DEBUG("got PUT request");
    return ApiResponse::withStatus(501);
  }
  if (request.method == "GET") {
    if (logRequest) LOG_DEBUG("got GET request, path is: {}", loggable(request.path));
    const auto pieces = pathPieces(request.path);
    if (pieces.size() < 2) return ApiResponse::withStatus(404);
    // Only an absent query is refused; one that is present but empty goes on to the route with no
    // values.
    if (!request.query) return ApiResponse::withStatus(400);
    // The word has to be known before the query is parsed, because it decides whether the keys
    // keep their case.
    const bool keepCase = routeWordFrom(pieces[1]) == RouteWord::setstate;
    return routeFor(pieces[1], parseQueryText(*request.query, keepCase));
  }
  if (request.method == "POST") {
    if (logRequest) LOG_DEBUG("got POST request, path is: {}", loggable(request.path));
    const auto pieces = pathPieces(request.path);
    if (pieces.size() < 2) return ApiResponse::withStatus(404);
    if (request.body.empty()) return ApiResponse::withStatus(400);
    // In member order, so that of members differing only in case the last one wins.
    const auto parsed = nlohmann::ordered_json::parse(request.body, nullptr, false);
    // Parsing runs with exceptions switched off, so a syntax error shows up as a discarded value.
    if (parsed.is_discarded()) {
      if (logRequest) LOG_ERROR("Error parsing POST body");
      return ApiResponse::withStatus(400);
    }
    if (!parsed.is_object()) return ApiResponse::withStatus(400);
    ApiQuery query = ApiQuery::object();
    // Keys are lower-cased for every word here, setstate included, and values keep their JSON
    // types.
    for (const auto& [key, value] : parsed.items()) query[lowerAscii(key)] = ApiQuery(value);
    return routeFor(pieces[1], std::move(query));
  }
  if (logRequest) LOG_DEBUG("got {} request", loggable(request.method));
  return ApiResponse::withStatus(501);
}

}  // namespace oblanto
