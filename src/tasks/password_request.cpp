/*
 * Fetches the password for one task by a signed JSON request and turns the requester's callback
 * into a blocking call. getPassword signs the task's uuid, checks through mayCarryPassword that
 * the URL may be used, posts, waits on a future and sorts the outcome into a password or a
 * PasswordRequestError.
 */
#include "tasks/password_request.h"

#include <future>

#include <nlohmann/json.hpp>

#include "base/logging/log.h"
#include "base/text.h"
#include "tasks/management_requester.h"
#include "tasks/model/task.h"

namespace oblanto {
namespace {

constexpr const char* kPasswordRoute = "/9.5/b2xjf9ew/gdofjwz";

// The host part of an http(s) URL, without user part, port or brackets.
std::string hostOf(std::string_view rest) {
  // The authority ends at the first of these, so a colon or "@" later in the URL is not taken for
  // part of it.
  const auto end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (!authority.empty() && authority.front() == '[') {
    // An IPv6 address has colons of its own, so it is cut at the bracket: "[::1]:8080" gives
    // "::1".
    const auto close = authority.find(']');
    return std::string(authority.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
  }
  return std::string(authority.substr(0, authority.find(':')));
}

bool isLoopbackHost(const std::string& host) {
  if (lowerAscii(host) == "localhost" || host == "::1") return true;
  // 127.0.0.0/8 in dotted form.
  if (host.rfind("127.", 0) != 0) return false;
  int dots = 0;
  for (char c : host) {
    if (c == '.') ++dots;
    else if (c < '0' || c > '9') return false;
  }
  return dots == 3;
}

}  // namespace

bool PasswordRequest::mayCarryPassword(const std::string& url) {
  const std::string lower = lowerAscii(url);
  if (lower.rfind("https://", 0) == 0) return true;
  if (lower.rfind("http://", 0) == 0) return isLoopbackHost(hostOf(std::string_view(url).substr(7)));
  return false;
}

std::string PasswordRequest::getPassword(ManagementRequester& requester, const std::string& serverHost,
                                         const Task& task, std::chrono::seconds timeout) {
  using Kind = PasswordRequestError::Kind;
  // The signature covers exactly this string, so the body carries it as a string and not as a
  // nested object, which could be serialized differently.
  const std::string payload = nlohmann::json{{"uuid", task.uuid}}.dump();
  const auto signature = requester.signatureFor(payload);
  if (!signature) {
    LOG_ERROR("Failed to get required params for password request");
    throw PasswordRequestError(Kind::missingRequestParams, "missingRequestParams");
  }
  const std::string url = serverHost + kPasswordRoute;
  if (!mayCarryPassword(url)) {
    LOG_ERROR("no password is fetched over plain http from {}", serverHost);
    throw PasswordRequestError(Kind::requestError, "requestError(the server is not reached over https)");
  }
  const nlohmann::json body = {{"login", requester.serialNumber()}, {"payload", payload}, {"signature", *signature}};
  // Shared with the callback, so an answer that comes after the wait below has given up still
  // finds a live promise.
  auto answer = std::make_shared<std::promise<RequestOutcome>>();
  auto future = answer->get_future();
  requester.postJson(url, body, timeout, [answer](RequestOutcome outcome) { answer->set_value(std::move(outcome)); });
  // The requester ends the request at `timeout`; the margin only covers its queue.
  if (future.wait_for(timeout + std::chrono::seconds(10)) != std::future_status::ready)
    throw PasswordRequestError(Kind::requestError, "requestError(the server did not answer)");
  const RequestOutcome outcome = future.get();
  if (outcome.error) throw PasswordRequestError(Kind::requestError, "requestError(" + *outcome.error + ")");
  // An empty 204 or 205 passes here and becomes invalidResponse below, as its status is not 200.
  if (outcome.body.empty() && outcome.status != 204 && outcome.status != 205)
    throw PasswordRequestError(Kind::requestError, "requestError(the answer had no body)");
  if (outcome.status != 200 || !isValidUtf8(outcome.body))
    throw PasswordRequestError(Kind::invalidResponse, "invalidResponse");
  // The refusal comes as a 200 with this exact text, so it must be caught before the body is
  // returned as the password.
  if (outcome.body == "PASSWORD_ERROR") throw PasswordRequestError(Kind::unprivilegedTask, "unprivilegedTask");
  return outcome.body;
}

}  // namespace oblanto
