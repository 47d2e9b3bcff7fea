/*
 * Holds a page with at most one pop-up over it and drives the page's view by property and method
 * names. Until setView() has given it a view, loading, stopping and going back do nothing and
 * url() is empty. Scripts take another road: evaluate() files the callback under a new token, and
 * scriptAnswered() finds it again by that token.
 */
#include "media/web/multi_web_view.h"

#include "base/logging/log.h"
#include "media/web/page_message_bridge.h"

namespace oblanto {

// The bridge is a child object of this item and is deleted with it.
MultiWebView::MultiWebView(QQuickItem* parent) : QQuickItem(parent), bridge_(new PageMessageBridge(this)) {}

MultiWebView::~MultiWebView() = default;

QObject* MultiWebView::bridgeObject() const { return bridge_; }

void MultiWebView::setView(QQuickItem* view) {
  if (view_ == view) return;
  view_ = view;
  emit viewChanged();
}

QUrl MultiWebView::url() const { return view_ ? view_->property("url").toUrl() : QUrl(); }

void MultiWebView::setChildView(MultiWebView* child, const PopupLayout& layout) {
  // An earlier pop-up goes first, so there is never a second one; its buttons are emptied before
  // the new ones are set.
  closeChildView();
  childView_ = child;
  child->isPopup_ = true;
  emit child->isPopupChanged();
  child->setParentItem(this);
  child->setPosition({layout.child.x, layout.child.y});
  child->setSize({layout.child.width, layout.child.height});
  // Above the layer at z 1 that takes the mouse for the page, so the pop-up gets its own input.
  child->setZ(2);
  topButton_ = {layout.topButton.x, layout.topButton.y, layout.topButton.width, layout.topButton.height};
  bottomButton_ = {layout.bottomButton.x, layout.bottomButton.y, layout.bottomButton.width, layout.bottomButton.height};
  emit popupChanged();
}

void MultiWebView::closeChildView() {
  if (childView_) {
    MultiWebView* child = childView_.data();
    // Cleared before the child is touched, so code that runs during the steps below already finds
    // no pop-up open.
    childView_.clear();
    child->stopLoading();
    child->setParentItem(nullptr);
    child->setVisible(false);
    // Its signals may be on the stack (the page closing itself): it goes once they are done.
    child->deleteLater();
  }
  // Also done when no pop-up was open, so popupChanged can come without a change.
  topButton_ = bottomButton_ = QRectF();
  emit popupChanged();
}

void MultiWebView::evaluate(const QString& script, std::function<void(const QVariant&)> answered) {
  const int token = nextToken_++;
  // Filed before the call, so that an answer given while it still runs finds its callback.
  if (answered) pending_[token] = std::move(answered);
  if (!QMetaObject::invokeMethod(this, "evaluate", Q_ARG(QVariant, script), Q_ARG(QVariant, token))) {
    LOG_WARNING("page has no script evaluation");
    // When the call fails the callback is dropped without being called.
    pending_.erase(token);
  }
}

void MultiWebView::scriptAnswered(int token, const QVariant& result) {
  auto it = pending_.find(token);
  if (it == pending_.end()) return;
  // Taken out of the map before it runs: the callback may call evaluate() again, and a second
  // answer for the same token finds nothing.
  auto answered = std::move(it->second);
  pending_.erase(it);
  answered(result);
}

void MultiWebView::load(const QUrl& url) {
  if (view_) view_->setProperty("url", url);
}

void MultiWebView::loadHtml(const QString& html) {
  if (view_) QMetaObject::invokeMethod(view_, "loadHtml", Q_ARG(QString, html), Q_ARG(QUrl, QUrl()));
}

void MultiWebView::stopLoading() {
  if (view_) QMetaObject::invokeMethod(view_, "stop");
}

void MultiWebView::goBack() {
  if (view_) QMetaObject::invokeMethod(view_, "goBack");
}

}  // namespace oblanto
