#pragma once

#include <QString>
#include <QTextDocument>

#include <filesystem>
#include <memory>
#include <optional>

namespace oblanto {

class HtmlTextPictureRule;

// An HTML text component's document, whose pictures (and style sheets) are only those its
// content names inside the content's media folder, a relative name taken there, read through the
// reader of regular files, and those a "data:" address carries. Any other address (a file outside
// that folder, a program resource, the network, a private network too) is drawn as none, never
// read or fetched, with one log line an address. Without a folder only "data:" is shown.
class GuardedHtmlDocument final : public QTextDocument {
  Q_OBJECT

 public:
  explicit GuardedHtmlDocument(const std::optional<std::filesystem::path>& mediaFolder, QObject* parent = nullptr);
  ~GuardedHtmlDocument() override;

  // The document as HTML for another document (an input's field) that loads its pictures itself:
  // each allowed picture carried in a "data:" address, every other one left out.
  QString toHtmlWithInlinePictures() const;

 protected:
  QVariant loadResource(int type, const QUrl& name) override;

 private:
  std::shared_ptr<HtmlTextPictureRule> rule_;
};

}  // namespace oblanto
