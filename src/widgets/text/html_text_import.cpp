#include "widgets/text/html_text_import.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>

#include <optional>

#include "base/logging/log.h"
#include "base/text.h"
#include "components/model/font_weight.h"
#include "widgets/text/model/html_inline_fonts.h"
#include "widgets/text/model/html_text_document.h"
#include "widgets/text/model/html_text_spacing.h"

namespace oblanto {
namespace {

// Qt's importer slows down with the square of the nesting depth (20,000 unclosed tags take
// seconds); no real text nests anywhere near this deep.
constexpr std::size_t kDeepestImport = 500;

bool isLineBreak(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Line breaks as characters count them: a CR LF pair is one.
int lineBreakCount(const QString& text) {
  int n = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (!isLineBreak(text[i])) continue;
    ++n;
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
  }
  return n;
}

// Every kind of line break as '\n', so a text node's breaks meet the document's paragraph and
// line separators.
QString withPlainBreaks(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  for (QChar& c : text)
    if (isLineBreak(c)) c = u'\n';
  return text;
}

QTextCharFormat formatAt(const QTextDocument& doc, int position) {
  const QTextBlock block = doc.findBlock(position);
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment f = it.fragment();
    if (position >= f.position() && position < f.position() + f.length()) return f.charFormat();
  }
  return block.charFormat();
}

double fontSize(const QFont& font) { return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF(); }

void setFontSize(QTextCharFormat& format, const QFont& font) {
  if (font.pixelSize() > 0) format.setProperty(QTextFormat::FontPixelSize, font.pixelSize());
  else format.setFontPointSize(font.pointSizeF());
}

// A family text such as "Open Sans, 'Foo', sans-serif" as the families Qt tries in turn.
QStringList fontFamilies(const std::string& family) {
  QStringList out;
  for (QString name : QString::fromStdString(family).split(u',')) {
    name = name.trimmed();
    if (name.size() >= 2 && name.startsWith(u'\'') && name.endsWith(u'\''))
      name = name.mid(1, name.size() - 2).trimmed();
    if (!name.isEmpty()) out << name;
  }
  return out;
}

void dropClosingLineBreak(QTextDocument& doc, const std::string& fragment) {
  const QString text = doc.toRawText();
  if (text.isEmpty() || !isLineBreak(text.back())) return;
  if (lineBreakCount(text) <= lineBreakCount(QString::fromStdString(fragment))) return;
  QTextCursor cursor(&doc);
  cursor.movePosition(QTextCursor::End);
  cursor.deletePreviousChar();
}

// The inline fonts, each text node at its own place: the nodes are met in document order with a
// cursor that only moves forward, so a word that occurs twice is found twice.
void applyInlineFonts(QTextDocument& doc, const std::vector<HtmlTextNode>& nodes) {
  const QString text = withPlainBreaks(doc.toRawText());
  qsizetype cursor = 0;
  for (const HtmlTextNode& node : nodes) {
    QString wanted = withPlainBreaks(QString::fromStdString(node.text));
    // The import turns a node's edge breaks into block boundaries or drops them.
    while (wanted.startsWith(u'\n')) wanted.remove(0, 1);
    while (wanted.endsWith(u'\n')) wanted.chop(1);
    if (wanted.isEmpty()) continue;
    qsizetype at = cursor;
    while (at < text.size() && !QStringView(text).sliced(at).startsWith(wanted) && text[at] == u'\n') ++at;
    if (!QStringView(text).sliced(std::min(at, text.size())).startsWith(wanted))
      at = wanted.trimmed().isEmpty() ? -1 : text.indexOf(wanted, cursor);
    if (at < 0) continue;  // white space the import dropped, or text it does not show
    cursor = at + wanted.size();
    if (!node.styled) continue;
    const QStringList families = fontFamilies(node.font.family);
    if (families.isEmpty()) continue;
    const QFont imported = formatAt(doc, int(at)).font();
    QTextCharFormat format;
    format.setFontFamilies(families);
    format.setFontWeight(numericWeight(fontWeightFor(inlineFontWeight(node.font.weight))));
    format.setFontItalic(node.font.italic);
    setFontSize(format, imported);
    QTextCursor range(&doc);
    range.setPosition(int(at));
    range.setPosition(int(at + wanted.size()), QTextCursor::KeepAnchor);
    range.mergeCharFormat(format);
    LOG_DEBUG("HTML: string '{}' from range: {{{}, {}}} gets Font: {}", range.selectedText().toStdString(), at,
              wanted.size(), format.font().toString().toStdString());
  }
}

void applySpacing(QTextDocument& doc, const HtmlTextSpacing& spacing) {
  // A kern value, even 0, replaces the font's own pair kerning.
  QTextCharFormat letters;
  letters.setFontLetterSpacingType(QFont::AbsoluteSpacing);
  letters.setFontLetterSpacing(spacing.letter);
  letters.setFontKerning(false);
  QTextCursor all(&doc);
  all.select(QTextCursor::Document);
  all.mergeCharFormat(letters);
  if (spacing.word == 0) return;
  QTextCharFormat spaces;
  spaces.setFontLetterSpacingType(QFont::AbsoluteSpacing);
  spaces.setFontLetterSpacing(spacing.letter + spacing.word);
  const QString text = doc.toRawText();
  QTextCursor space(&doc);
  for (qsizetype i = text.indexOf(u' '); i >= 0; i = text.indexOf(u' ', i + 1)) {
    space.setPosition(int(i));
    space.setPosition(int(i + 1), QTextCursor::KeepAnchor);
    space.mergeCharFormat(spaces);
  }
}

// Each paragraph's lines at least the factor times the size of its first character's font; below
// a factor of 1 the lines shrink to half-way between the factor and their natural height.
void applyLineHeight(QTextDocument& doc, double factor) {
  QTextCursor cursor(&doc);
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    const QFont first =
        block.begin().atEnd() ? block.charFormat().font() : block.begin().fragment().charFormat().font();
    const double size = fontSize(first);
    if (size <= 0) continue;
    QTextBlockFormat format = block.blockFormat();
    if (factor < 1.0) format.setLineHeight((factor + 1.0) * 0.5 * 100.0, QTextBlockFormat::ProportionalHeight);
    else format.setLineHeight(factor * size, QTextBlockFormat::MinimumHeight);
    cursor.setPosition(block.position());
    cursor.setBlockFormat(format);
  }
}

// A line break standing alone, and an empty paragraph, take the font of the text before them, so
// an empty line is as high as the line above it.
void carryFontsOverLineBreaks(QTextDocument& doc) {
  std::optional<QFont> previous;
  QTextCursor cursor(&doc);
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    if (block.begin().atEnd() && previous) {
      QTextCharFormat format;
      format.setFont(*previous);
      cursor.setPosition(block.position());
      cursor.setBlockCharFormat(format);
      continue;
    }
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      const QString t = f.text();
      if (t.size() == 1 && isLineBreak(t[0]) && previous) {
        QTextCharFormat format;
        format.setFont(*previous);
        cursor.setPosition(f.position());
        cursor.setPosition(f.position() + f.length(), QTextCursor::KeepAnchor);
        cursor.setCharFormat(format);
      } else {
        previous = f.charFormat().font();
      }
    }
  }
}

}  // namespace

std::unique_ptr<GuardedHtmlDocument> importHtmlText(const std::string& renderedText, double referenceWidth,
                                                    const std::optional<std::filesystem::path>& mediaFolder) {
  const std::string fragment = htmlFragment(renderedText);
  const double rem = referenceWidth / 100.0;
  const HtmlTextSpacing spacing = htmlTextSpacing(fragment, rem);
  const std::string document = htmlTextDocument(fragment, referenceWidth);
  auto doc = std::make_unique<GuardedHtmlDocument>(mediaFolder);
  doc->setDocumentMargin(0);
  const bool utf8 = isValidUtf8(document);
  const HtmlDocumentText dom = utf8 ? htmlDocumentText(document) : HtmlDocumentText{};
  if (!utf8 || dom.elementDepth > kDeepestImport) {
    LOG_WARNING("HTML text cannot be imported ({}); it is shown as written",
                utf8 ? "elements nested too deep" : "not UTF-8");
    doc->setPlainText(QString::fromStdString(validUtf8(document)));
    return doc;
  }
  doc->setHtml(QString::fromStdString(remToPixels(document, rem)));
  doc->setDocumentMargin(0);
  dropClosingLineBreak(*doc, fragment);
  applyInlineFonts(*doc, dom.textNodes);
  applySpacing(*doc, spacing);
  applyLineHeight(*doc, spacing.lineHeightFactor);
  carryFontsOverLineBreaks(*doc);
  return doc;
}

}  // namespace oblanto
