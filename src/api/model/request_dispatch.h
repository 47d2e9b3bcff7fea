#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <variant>

#include "api/model/api_exchange.h"
#include "api/model/route_word.h"

namespace oblanto {

// The query a route handler reads: text values for GET, the JSON values of the body's members
// for POST.
using ApiQuery = nlohmann::json;

// A request the dispatch hands to a route: the word (aliases not yet resolved) and the query.
struct RouteCall {
  RouteWord word;
  ApiQuery query = ApiQuery::object();
};

// GET, POST and PUT dispatch: the dispatch's own answers (404 without "/", 400 without query or
// body, 400 for a body that is no JSON object, 501 for an unlisted word and any PUT or other
// method), else the route call. Keys are lower-cased (GET keys of setstate excepted); of keys
// that differ only in case the last one in the request wins. Logs the request line when
// `logRequest`.
std::variant<ApiResponse, RouteCall> dispatchRequest(const ApiRequest& request, bool logRequest = true);

// The raw query text as a dictionary: "&"-separated pairs, percent-decoded ("+" stays "+"),
// made valid UTF-8; a piece without "=" has the empty value. Keys lower-cased unless `keepCase`.
ApiQuery parseQueryText(std::string_view query, bool keepCase);

// Caller text for a log line: at most 200 characters, control characters as "?".
std::string loggable(std::string_view text);

}  // namespace oblanto
