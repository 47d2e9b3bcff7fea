#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>

#include "media/web/model/website_layout.h"

namespace oblanto {

class PageMessageBridge;

// A page of a web component that can hold one pop-up: a second page drawn over it with two close
// buttons on its right-hand corners. The page itself is the WebEngineView `view`; the QML file
// that makes this item (WebPage.qml) defines evaluate(script, token), which answers through
// scriptAnswered().
class MultiWebView : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY viewChanged)
  Q_PROPERTY(QObject* bridge READ bridgeObject CONSTANT)
  Q_PROPERTY(bool popupOpen READ popupOpen NOTIFY popupChanged)
  Q_PROPERTY(bool isPopup READ isPopup NOTIFY isPopupChanged)
  Q_PROPERTY(QRectF topCloseButton READ topCloseButton NOTIFY popupChanged)
  Q_PROPERTY(QRectF bottomCloseButton READ bottomCloseButton NOTIFY popupChanged)

 public:
  explicit MultiWebView(QQuickItem* parent = nullptr);
  ~MultiWebView() override;

  QQuickItem* view() const { return view_; }
  void setView(QQuickItem* view);
  PageMessageBridge* bridge() const { return bridge_; }
  QObject* bridgeObject() const;
  MultiWebView* childView() const { return childView_.data(); }
  bool popupOpen() const { return childView_ != nullptr; }
  bool isPopup() const { return isPopup_; }
  QRectF topCloseButton() const { return topButton_; }
  QRectF bottomCloseButton() const { return bottomButton_; }
  // The page's current address.
  QUrl url() const;

  // Shows `child` as the pop-up at the layout's place.
  void setChildView(MultiWebView* child, const PopupLayout& layout);
  // Removes the pop-up and its buttons; the action of both close buttons.
  Q_INVOKABLE void closeChildView();

  // Runs a script in the page; `answered` gets its result (an invalid variant for an error or an
  // undefined result). Dropped when the page is gone.
  void evaluate(const QString& script, std::function<void(const QVariant&)> answered = {});
  Q_INVOKABLE void scriptAnswered(int token, const QVariant& result);
  // Loads an address or an HTML text in the page.
  void load(const QUrl& url);
  void loadHtml(const QString& html);
  void stopLoading();
  // The page's previous history entry; nothing without one.
  void goBack();

 signals:
  void viewChanged();
  void popupChanged();
  void isPopupChanged();

 private:
  QPointer<QQuickItem> view_;
  PageMessageBridge* bridge_;
  QPointer<MultiWebView> childView_;
  bool isPopup_ = false;
  QRectF topButton_, bottomButton_;
  int nextToken_ = 1;
  std::map<int, std::function<void(const QVariant&)>> pending_;
};

}  // namespace oblanto
