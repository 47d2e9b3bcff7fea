/*
 * Turns a creative's URL into the one path below the VIOOH folder where it is stored. The URL's
 * scheme, host and path components are checked as text first; only then is a path built and
 * compared with the disk, where a link could still lead it elsewhere. A refusal at any step gives
 * none, and vioohLocalFile itself creates nothing.
 */
#include "programmatic/viooh_local_file.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QStringList>

#include "core/files/hb_file_management_helper.h"

namespace oblanto {
namespace {

// The lengths are DNS's own limits, 253 for the name and 63 for a label. An underscore, a
// non-ASCII letter or a trailing dot (its last label is empty) is refused.
bool isDnsName(const QString& host) {
  if (host.isEmpty() || host.size() > 253) return false;
  const QStringList labels = host.split('.');
  for (const QString& label : labels) {
    if (label.isEmpty() || label.size() > 63) return false;
    for (QChar c : label) {
      const char16_t u = c.unicode();
      const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-';
      if (!ok) return false;
    }
    if (label.startsWith('-') || label.endsWith('-')) return false;
  }
  return true;
}

bool isUsableHost(const QString& host) {
  if (host.isEmpty() || host == "." || host == "..") return false;
  // Both names would pass isDnsName, and a host folder of that name would take the place of the
  // client's own file.
  if (host == kVioohPendingPopsFile || host == kVioohStoredTimesFile) return false;
  QHostAddress address;
  // Lets IPv6 through, whose colons isDnsName refuses.
  if (address.setAddress(host)) return true;
  return isDnsName(host);
}

// Inside `folder` by its canonical form, links followed.
bool staysInside(const std::filesystem::path& file, const std::filesystem::path& folder) {
  std::error_code ec;
  const auto base = std::filesystem::weakly_canonical(folder, ec);
  if (ec) return false;
  const auto target = std::filesystem::weakly_canonical(file, ec);
  if (ec) return false;
  auto b = base.begin();
  auto t = target.begin();
  // Compares whole components, so "/a/viooh2" does not count as inside "/a/viooh", as it would by
  // a text prefix.
  for (; b != base.end(); ++b, ++t) {
    if (t == target.end() || *b != *t) return false;
  }
  return t != target.end();
}

}  // namespace

std::optional<std::filesystem::path> vioohDirectory() {
  const auto external =
      HBFileManagementHelper::directory("external", HBFileManagementHelper::applicationSupportDirectory());
  if (!external) return std::nullopt;
  return *external / "viooh";
}

std::optional<std::filesystem::path> vioohLocalFile(const QUrl& url, const std::filesystem::path& folder) {
  if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https")) return std::nullopt;
  const QString host = url.host(QUrl::FullyDecoded);
  if (!isUsableHost(host)) return std::nullopt;
  const QString path = url.path(QUrl::FullyDecoded);
  QStringList components = path.split('/', Qt::SkipEmptyParts);
  if (components.isEmpty()) return std::nullopt;
  for (const QString& c : components) {
    if (c == "." || c == ".." || c.contains(QChar(0))) return std::nullopt;
  }
  if (url.hasQuery()) {
    // The query's short hash, before the extension, which tells the file's kind.
    const QByteArray hash =
        QCryptographicHash::hash(url.query(QUrl::FullyEncoded).toUtf8(), QCryptographicHash::Sha256).toHex().left(10);
    QString& name = components.last();
    const qsizetype dot = name.lastIndexOf('.');
    const QString mark = "~" + QString::fromLatin1(hash);
    // "clip.mp4" becomes "clip~<hash>.mp4"; a name without a dot, or with only a leading one, gets
    // the mark at its end.
    if (dot > 0) name.insert(dot, mark);
    else name += mark;
  }
  std::filesystem::path file = folder / host.toLower().toStdString();
  for (const QString& c : components) file /= c.toStdString();
  if (!staysInside(file, folder)) return std::nullopt;
  return file;
}

}  // namespace oblanto
