/*
 * Holds a plain text with one font for the view. The constructor takes the font settings once,
 * with defaults for those the content lacks, and makes the first render. After that
 * updateButtonState only renders the text again, and updateText signals a change when the shown
 * text differs.
 */
#include "widgets/text/text_view_model.h"

#include "base/logging/log.h"
#include "components/model/color_from_hex.h"
#include "components/model/font_weight.h"
#include "components/model/templated_text.h"
#include "core/main_thread.h"
#include "widgets/text/model/text_cut.h"

namespace oblanto {

TextViewModel::TextViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                             double designWidth, double designHeight, QObject* parent)
    : ComponentViewModel(std::move(content), std::move(ref), control, parent),
      designWidth_(designWidth),
      designHeight_(designHeight) {
  // These stand when the content has no data, no font, or a font without them.
  std::string color = "000000";
  double weight = 400;
  if (const auto& d = element().data) {
    if (const auto& f = d->font()) {
      if (f->name) fontName_ = QString::fromStdString(*f->name);
      italic_ = f->italic.value_or(false);
      underline_ = f->underline.value_or(false);
      lineThrough_ = f->linethrough.value_or(false);
      fontSize_ = f->size.value_or(0.05);
      // Only the part beyond a single line is kept: a line height of 1.5 gives 0.5, and none
      // leaves 0.
      if (f->lineheight) lineSpacing_ = *f->lineheight - 1.0;
      letterSpacing_ = f->letterspacing.value_or(0);
      if (f->weight) weight = static_cast<double>(*f->weight);
      if (f->color) color = *f->color;
    }
    padding_ = d->padding().value_or(0);
    if (d->align()) {
      const std::string& h = d->align()->horizontal;
      // Compared exactly; any other word, an empty one included, means center.
      alignment_ = h == "left" || h == "right" ? QString::fromStdString(h) : QStringLiteral("center");
    }
  }
  fontWeight_ = numericWeight(fontWeightFor(weight));
  const HexColor c = colorFromHex(color);
  // Each part is padded to two hex digits, so alpha 255, red 0, green 128 and blue 5 give
  // "#ff008005".
  fontColor_ = QStringLiteral("#%1%2%3%4")
                   .arg(c.alpha, 2, 16, QLatin1Char('0'))
                   .arg(c.red, 2, 16, QLatin1Char('0'))
                   .arg(c.green, 2, 16, QLatin1Char('0'))
                   .arg(c.blue, 2, 16, QLatin1Char('0'));
  updateText();
}

void TextViewModel::updateButtonState() {
  ComponentViewModel::updateButtonState();
  runOnMainSync([this] { updateText(); });
}

void TextViewModel::updateText() {
  // Stays empty when the content has no text, which hasText reports as false; a text that renders
  // to nothing still counts as one.
  std::optional<std::string> next;
  if (const auto& d = element().data; d && d->text()) next = renderTemplatedText(*d->text(), mustacheData());
  if (next) {
    if (auto cut = cutAfterCharacters(*next, kLongestLaidOutText)) {
      // The full text is counted here, before the cut replaces it, and only for the one log line.
      if (!cutLogged_)
        LOG_WARNING("text of {} has {} characters and is shown cut after {}", name(), characterCount(*next),
                    kLongestLaidOutText);
      cutLogged_ = true;
      next = std::move(cut);
    }
  }
  // The cut texts are compared, so a change beyond the cut alone sends no signal.
  if (next == text_) return;
  text_ = std::move(next);
  emit textChanged();
}

}  // namespace oblanto
