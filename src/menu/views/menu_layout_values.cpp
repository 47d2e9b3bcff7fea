/*
 * Passes menu sizes from the layout model to the views, as plain numbers or as maps keyed by name.
 * Every method works from its arguments alone, so calls can come in any order and a view must ask
 * again when its size changes. The keys are strings the compiler can't check against their
 * readers, so renaming one means changing the views that read it too.
 */
#include "menu/views/menu_layout_values.h"

#include "menu/model/menu_layout.h"

namespace oblanto {

QVariantMap MenuLayout::grid(double listHeight, double rowHeight) const {
  const MenuGridMetrics m = menuGridMetrics(listHeight, rowHeight);
  return {{"cardHeight", m.cardHeight},
          {"spacing", m.spacing},
          {"insetTopBottom", m.insetTopBottom},
          {"insetLeftRight", m.insetLeftRight}};
}

double MenuLayout::cardWidth(double cardHeight, double aspectRatio) const {
  return menuCardWidth(cardHeight, aspectRatio);
}

QVariantMap MenuLayout::headline(double layerHeight, double rowHeight) const {
  const MenuHeadlineMetrics m = menuHeadlineMetrics(layerHeight, rowHeight);
  return {{"height", m.height}, {"leading", m.leading}, {"top", m.top}};
}

double MenuLayout::headerTextInset(double headerHeight) const { return menuHeaderTextInset(headerHeight); }

// The card's height alone sets these measures; its width comes from cardWidth, which needs the
// aspect ratio too.
QVariantMap MenuLayout::card(double cardHeight) const {
  const MenuCardMetrics m = menuCardMetrics(cardHeight);
  return {{"pictureHeight", m.pictureHeight}, {"labelHeight", m.labelHeight},   {"spacing", m.spacing},
          {"cornerRadius", m.cornerRadius},   {"nameFontSize", m.nameFontSize}, {"shadowRadius", m.shadowRadius}};
}

QVariantMap MenuLayout::channelMenu(double width, double height, double menuSize) const {
  const ChannelMenuMetrics m = channelMenuMetrics(width, height, menuSize);
  return {{"barHeight", m.barHeight},   {"barWidth", m.barWidth},       {"topPadding", m.topPadding},
          {"pillHeight", m.pillHeight}, {"pillRadius", m.pillRadius},   {"rowWidth", m.rowWidth},
          {"rowHeight", m.rowHeight},   {"labelHeight", m.labelHeight}, {"labelFontSize", m.labelFontSize}};
}

double MenuLayout::overlayMenuHeight(double height, double menuSize) const {
  // The namespace must be spelled out: inside the class the bare name finds this method first,
  // which would call itself without end.
  return oblanto::overlayMenuHeight(height, menuSize);
}

// Qualified for the same reason as overlayMenuHeight.
double MenuLayout::overlayButtonHeight(double height) const { return oblanto::overlayButtonHeight(height); }

QVariantMap MenuLayout::webMenuBar(double width, double height) const {
  const WebMenuBarMetrics m = webMenuBarMetrics(width, height);
  return {{"wide", m.wide},
          {"boxWidth", m.boxWidth},
          {"boxHeight", m.boxHeight},
          {"fontSize", m.fontSize},
          {"cornerRadius", m.cornerRadius},
          {"shadowRadius", m.shadowRadius},
          {"rowPadding", m.rowPadding},
          {"closePadding", m.closePadding}};
}

}  // namespace oblanto
