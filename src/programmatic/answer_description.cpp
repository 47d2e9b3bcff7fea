/*
 * Formats an HTTP answer for the log with its headers in the given order, as in "{ URL: u } {
 * Status Code: 200, Headers { A: b; } }".
 */
#include "programmatic/answer_description.h"

namespace oblanto {

std::string answerDescription(const QString& url, int status, const FetchHeaders& headers) {
  std::string out = "{ URL: " + url.toStdString() + " } { Status Code: " + std::to_string(status) + ", Headers {";
  for (const auto& [name, value] : headers)
    out += " " + QString::fromUtf8(name).toStdString() + ": " + QString::fromUtf8(value).toStdString() + ";";
  return out + " } }";
}

}  // namespace oblanto
