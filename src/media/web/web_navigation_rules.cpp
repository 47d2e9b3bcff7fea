/*
 * Decides which addresses a page may open and reduces an address to its origin in three ways: as
 * text, as a normalised value for the trust rules, and by comparing two addresses directly.
 */
#include "media/web/web_navigation_rules.h"

#include "core/network_access_rule.h"

namespace oblanto {
namespace {

int defaultPort(const QString& scheme) {
  if (scheme == QLatin1String("https")) return 443;
  if (scheme == QLatin1String("http")) return 80;
  return -1;
}

int effectivePort(const QUrl& url) { return url.port(defaultPort(url.scheme())); }

}  // namespace

bool isAllowedNavigation(const QUrl& url) {
  const QString scheme = url.scheme();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return isWebAddress(url);
  if (scheme == QLatin1String("about"))
    return url.path() == QLatin1String("blank") || url.path() == QLatin1String("srcdoc");
  return scheme == QLatin1String("data") || scheme == QLatin1String("blob");
}

QString originOf(const QUrl& url) {
  if (url.host().isEmpty()) return {};
  QString origin = url.scheme() + QStringLiteral("://") + url.host(QUrl::FullyEncoded);
  if (url.port() != -1 && url.port() != defaultPort(url.scheme()))
    origin += QLatin1Char(':') + QString::number(url.port());
  return origin;
}

WebOrigin webOriginOf(const QUrl& url) {
  return {url.scheme().toLower().toStdString(), url.host(QUrl::FullyEncoded).toLower().toStdString(),
          effectivePort(url)};
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
  if (a.host().isEmpty() || b.host().isEmpty()) return false;
  return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
         effectivePort(a) == effectivePort(b);
}

}  // namespace oblanto
