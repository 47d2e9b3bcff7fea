#include "widgets/text/html_text_pictures.h"

#include <QByteArray>
#include <QHash>
#include <QMimeDatabase>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QUrl>

#include <mutex>
#include <vector>

#include "base/file_text.h"
#include "base/logging/log.h"
#include "core/network_access_rule.h"

namespace oblanto {

namespace {

// A picture of a text is drawn from memory; larger files are no text's pictures.
constexpr std::uintmax_t kLargestPicture = 32 * 1024 * 1024;

std::string loggable(const QUrl& url) { return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery).toStdString(); }

bool isInlineData(const QUrl& url) { return url.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0; }

}  // namespace

// The bytes of each address a text names, judged and read once: the document asks again at
// every layout.
class HtmlTextPictureRule {
 public:
  explicit HtmlTextPictureRule(std::optional<std::filesystem::path> folder) : folder_(std::move(folder)) {}

  // Empty for an address that is not shown.
  QByteArray bytes(const QUrl& url) {
    std::lock_guard lock(mutex_);
    const QString key = url.toString();
    if (auto known = answers_.find(key); known != answers_.end()) return *known;
    return *answers_.insert(key, judge(url));
  }

 private:
  QByteArray judge(const QUrl& url) const {
    std::optional<std::filesystem::path> file;
    if (folder_ && url.isLocalFile() && url.host().isEmpty())
      file = fileInsideFolder(*folder_, std::filesystem::path(url.toLocalFile().toStdString()));
    if (!file) {
      LOG_WARNING("HTML text: {} is not shown, only pictures of the content's folder are", loggable(url));
      return {};
    }
    auto read = readFileBytes(*file, kLargestPicture);
    if (!read) {
      LOG_WARNING("HTML text: the picture {} cannot be read", file->string());
      return {};
    }
    return QByteArray(read->data.get(), static_cast<qsizetype>(read->size));
  }

  const std::optional<std::filesystem::path> folder_;
  std::mutex mutex_;
  QHash<QString, QByteArray> answers_;
};

GuardedHtmlDocument::GuardedHtmlDocument(const std::optional<std::filesystem::path>& mediaFolder, QObject* parent)
    : QTextDocument(parent), rule_(std::make_shared<HtmlTextPictureRule>(mediaFolder)) {
  // Relative names are the folder's files.
  if (mediaFolder) setBaseUrl(QUrl::fromLocalFile(QString::fromStdString((*mediaFolder / "").string())));
}

GuardedHtmlDocument::~GuardedHtmlDocument() = default;

QVariant GuardedHtmlDocument::loadResource(int type, const QUrl& name) {
  // Qt decodes the bytes the address carries; nothing is read or fetched.
  if (isInlineData(name)) return QTextDocument::loadResource(type, name);
  // An empty array is a picture that is none: the document reads nothing itself.
  return rule_->bytes(name);
}

QString GuardedHtmlDocument::toHtmlWithInlinePictures() const {
  std::unique_ptr<QTextDocument> copy(clone());
  struct Picture {
    int position;
    QTextImageFormat format;
  };
  std::vector<Picture> pictures;
  for (QTextBlock block = copy->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.charFormat().isImageFormat()) continue;
      // An image fragment holds one object character per picture of that format.
      for (int i = 0; i < fragment.length(); ++i)
        pictures.push_back({fragment.position() + i, fragment.charFormat().toImageFormat()});
    }
  }
  // From the end, so that a picture left out moves none still to come.
  for (auto p = pictures.rbegin(); p != pictures.rend(); ++p) {
    QTextCursor cursor(copy.get());
    cursor.setPosition(p->position);
    cursor.setPosition(p->position + 1, QTextCursor::KeepAnchor);
    const QUrl address = baseUrl().resolved(QUrl(p->format.name()));
    if (isInlineData(address)) continue;
    const QByteArray bytes = rule_->bytes(address);
    if (bytes.isEmpty()) {
      cursor.removeSelectedText();
      continue;
    }
    QTextImageFormat inlined = p->format;
    inlined.setName(QStringLiteral("data:%1;base64,%2")
                        .arg(QMimeDatabase().mimeTypeForData(bytes).name(), QString::fromLatin1(bytes.toBase64())));
    cursor.setCharFormat(inlined);
  }
  return copy->toHtml();
}

}  // namespace oblanto
