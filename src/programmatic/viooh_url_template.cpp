/*
 * Renders a template into a QUrl by way of the shared endpoint rendering, then lets through
 * nothing but a web address.
 */
#include "programmatic/viooh_url_template.h"

#include "components/model/endpoint_template.h"
#include "core/network_access_rule.h"

namespace oblanto {

std::optional<QUrl> renderVioohURL(const std::string& templateText, const nlohmann::json& data, std::string* refusal,
                                   UnrenderedVioohURL unrendered) {
  EndpointAddress rendered = renderEndpointAddress(templateText, data);
  if (rendered.refusal.empty() && rendered.asWritten && unrendered == UnrenderedVioohURL::refused)
    rendered.refusal = "it is no template that renders";
  if (!rendered.refusal.empty()) {
    if (refusal) *refusal = rendered.refusal;
    return std::nullopt;
  }
  const QUrl url = addressFromText(QString::fromStdString(rendered.url));
  // This failure leaves `refusal` as the caller had it: a reason is written there just for a
  // refused rendering.
  if (!isWebAddress(url)) return std::nullopt;
  return url;
}

}  // namespace oblanto
