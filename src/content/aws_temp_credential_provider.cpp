/*
 * Obtains temporary object-store credentials, or a content group's location, from the management
 * server through signed form posts. signedCredentialsForm builds the form for both uses. The
 * provider keeps its form for life, and credentials() answers from the cache or calls fetch(),
 * which stores a new set only on success. fetchMutex_ is taken before cacheMutex_, and cacheMutex_
 * is not held during the request.
 */
#include "content/aws_temp_credential_provider.h"

#include "base/encoding.h"
#include "base/logging/log.h"

namespace oblanto {

std::optional<std::map<std::string, std::string>> signedCredentialsForm(const std::string& key,
                                                                        const std::string& value,
                                                                        const ManagementRequestContext& context) {
  auto payload = credentialsPayloadText(key, value);
  if (!payload || !context.sign) return std::nullopt;
  // The signature covers exactly the payload text that is sent, so both must come from the same
  // string.
  auto signature = context.sign(*payload);
  if (!signature) return std::nullopt;
  return std::map<std::string, std::string>{
      {"login", context.login}, {"payload", *payload}, {"signature", encodeBase64(*signature)}};
}

std::variant<std::shared_ptr<AWSTempCredentialProvider>, std::string> AWSTempCredentialProvider::create(
    const std::string& payloadKey, const std::string& payloadValue, bool sync, ManagementRequestContext context) {
  // Signed once here, before the context is moved away; later fetches post the same form.
  auto form = signedCredentialsForm(payloadKey, payloadValue, context);
  if (!form) return std::string("Could not create Parameters");
  return std::make_shared<AWSTempCredentialProvider>(std::move(*form), sync, std::move(context));
}

AWSTempCredentialProvider::AWSTempCredentialProvider(std::map<std::string, std::string> parameters, bool sync,
                                                     ManagementRequestContext context)
    : parameters_(std::move(parameters)), sync_(sync), context_(std::move(context)) {}

std::optional<TemporaryCredentials> AWSTempCredentialProvider::credentials() {
  auto usable = [this]() -> std::optional<TemporaryCredentials> {
    std::lock_guard lock(cacheMutex_);
    // With the margin of 5 minutes, credentials with 6 minutes left are returned, while those with
    // exactly 5 lead to a fetch.
    if (cachedCredentials_ && cachedCredentials_->expiration - context_.clock->now() > kRefreshMargin)
      return cachedCredentials_;
    return std::nullopt;
  };
  if (auto cached = usable()) return cached;
  std::lock_guard fetching(fetchMutex_);
  // Without this second look every waiting caller would repeat the request.
  if (auto cached = usable()) return cached;  // fetched by the caller we waited for
  fetch();
  std::lock_guard lock(cacheMutex_);
  // The margin no longer counts here: if the fetch failed, an older set with 3 minutes left is
  // still returned, an expired one is not.
  if (cachedCredentials_ && cachedCredentials_->expiration <= context_.clock->now()) return std::nullopt;
  return cachedCredentials_;
}

void AWSTempCredentialProvider::invalidateCachedTemporaryCredentials() {
  // Takes only the cache lock, so it need not wait for a request in progress.
  std::lock_guard lock(cacheMutex_);
  cachedCredentials_.reset();
}

// The caller holds fetchMutex_. Each early return leaves the cached credentials as they were.
void AWSTempCredentialProvider::fetch() {
  const std::string url = (context_.serverHost ? context_.serverHost() : std::string()) + route();
  auto answer = poster_.post(url, kFormContentType, formUrlEncode(parameters_), context_.timeout);
  if (!answer.error.empty()) {
    LOG_ERROR("error requesting s3 credentials: {}", answer.error);
    return;
  }
  // The body is read before the status is checked, so an error text in it is logged instead of the
  // bare status code.
  auto decoded = decodeCredentialsAnswer(answer.body);
  if (auto* error = std::get_if<std::string>(&decoded)) {
    LOG_ERROR("error requesting s3 credentials: {}", *error);
    return;
  }
  if (!answer.gotResponse) {
    LOG_ERROR("failed to get s3Credentials, got no response");
    return;
  }
  if (answer.status != 200) {
    LOG_ERROR("failed to get s3Credentials with statusCode: {}", answer.status);
    return;
  }
  // The error alternative has returned above, so std::get finds the map.
  auto& members = std::get<std::map<std::string, std::string>>(decoded);
  auto payload = members.find("payload");
  if (payload == members.end()) return;
  auto credentials = credentialsFromPayload(payload->second);
  if (!credentials) return;
  std::lock_guard lock(cacheMutex_);
  cachedCredentials_ = std::move(*credentials);
}

// Asks once and caches nothing; each failure comes back as a text in the string alternative.
std::variant<GroupLocation, std::string> connectContentGroup(const std::string& taskid,
                                                             const ManagementRequestContext& context) {
  auto form = signedCredentialsForm("contentgroup", taskid, context);
  if (!form) return std::string("Could not create Parameters");
  FormPoster poster;
  const std::string url = (context.serverHost ? context.serverHost() : std::string()) + kContentCredentialsRoute;
  auto answer = poster.post(url, kFormContentType, formUrlEncode(*form), context.timeout);
  if (!answer.error.empty()) return "S3 connect failed: " + answer.error;
  auto decoded = decodeCredentialsAnswer(answer.body);
  if (auto* error = std::get_if<std::string>(&decoded)) return "S3 connect failed: " + *error;
  // Reached only when the body held no error text of its own. Other statuses are judged by whether
  // the payload yields a location.
  if (answer.status == 400) return std::string("unauthorized to download contentgroup");
  auto& members = std::get<std::map<std::string, std::string>>(decoded);
  auto payload = members.find("payload");
  if (payload == members.end()) return std::string("Some part of the Credentials are missing");
  auto location = groupLocationFromPayload(payload->second);
  if (!location) return std::string("Some part of the Credentials are missing");
  return *location;
}

}  // namespace oblanto
