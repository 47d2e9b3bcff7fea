#pragma once

#include <QPointF>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "components/volume_view_model.h"
#include "media/web/web_engine/web_engine.h"

class QQmlEngine;
class QQuickItem;

namespace oblanto {

class MultiWebView;
class TouchWebView;
class WebViewDelegate;

// The web-page component: one page, given by the content's URL, in a WebEngineView with the
// player's page scripts and message handlers, its address rules, its user agent and profile,
// control of the page's videos, synthetic mouse input for touches, snapshots for the hand-over
// and printing for the page. Made on the main thread. The page item is made once, when the view
// first places it, and moved, never remade, when a view places it again.
class WebViewModel : public oblanto::VolumeViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Component models are made by the component factory.")
  Q_PROPERTY(oblanto::TouchWebView* webView READ webView NOTIFY webViewChanged)
  Q_PROPERTY(bool menubar READ menubar CONSTANT)
  Q_PROPERTY(bool closable READ closable CONSTANT)
  Q_PROPERTY(QString userAgent READ userAgent CONSTANT)
  // The peer screen the menu bar hands over to: null without one, else {"ip": ...}.
  Q_PROPERTY(QVariant selectedFlingoScreen READ selectedFlingoScreen NOTIFY selectedFlingoScreenChanged)

 public:
  using PageScript = oblanto::PageScript;

  WebViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control, QObject* parent = nullptr);
  ~WebViewModel() override;

  // Works out the address (the event action's, else the content's) and loads it.
  virtual void loadWebsite();

  void play() override;
  using VolumeViewModel::stop;
  void stop() override;
  void pause(bool external) override;
  void resume() override;
  void clearError() override;
  void applyVolume(float level) override;
  void handleTap(double x, double y) override;
  void touchDown(double x, double y) override;
  void touchMoved(double x, double y) override;
  void touchUp(double x, double y) override;

  // Puts the page into `host` at the host's size, making it from `pageComponent` (WebPage.qml)
  // the first time.
  Q_INVOKABLE void placePage(QQuickItem* host, const QUrl& pageComponent);
  // The page's place in a frame of this size: pageWidth, pageHeight, scaleX, scaleY, offsetY and,
  // with the menu bar, barX, barY, barWidth, barHeight.
  Q_INVOKABLE QVariantMap layout(double width, double height) const;
  // Hands a snapshot of the page (and its address) to the selected screen.
  Q_INVOKABLE void flingoScreenshot();
  Q_INVOKABLE void flingoURL();
  // The menu bar's buttons: the page's previous history entry, and the viewer's close (the page
  // goes blank at once, the component over its out-transition).
  Q_INVOKABLE void goBack();
  Q_INVOKABLE void close();

  TouchWebView* webView() const;
  WebViewDelegate* delegate() const { return delegate_; }
  bool menubar() const;
  // The content lets the viewer close it.
  bool closable() const;
  QString userAgent() const { return userAgent_; }
  QVariant selectedFlingoScreen() const;
  // The address last loaded (after the address rules); the origin of the component's site.
  const QUrl& pageUrl() const { return pageUrl_; }
  // User name and password when both are set and not empty.
  std::optional<std::pair<std::string, std::string>> credentials() const;
  const std::vector<PageScript>& pageScripts() const { return scripts_; }
  // An event action's address, loaded by the next play().
  void setUrlString(std::optional<std::string> url) { urlString_ = std::move(url); }

  // The first load of the configured address ended up at (or came back to) this origin: the login
  // form filled in is that origin's from the next document on.
  void siteReached(const QString& origin);

  // A new page for a pop-up of `parent`, with this page's profile, scripts and handlers.
  MultiWebView* makePopupPage(MultiWebView& parent);
  // The main page finished loading (or failed); the load time-out ends.
  void pageLoadEnded(bool succeeded);

  // A page that has not loaded in this time failed.
  static constexpr std::chrono::milliseconds kLoadTimeout{60000};
  void setLoadTimeout(std::chrono::milliseconds timeout) { loadTimeout_ = timeout; }

 signals:
  void webViewChanged();
  void selectedFlingoScreenChanged();

 private:
  TouchWebView* createPage(QQmlEngine* engine);
  void fillLoginFormsOf(const QString& origin);
  void installScripts(QQuickItem* view) const;
  void loadTimedOut();
  void cancelLoadTimer();
  void followHostSize();
  // A mouse event of a touch at a point of the window, y downward.
  bool pageAt(double x, double y, QPointF& scenePos) const;

  QPointer<TouchWebView> webView_;
  QPointer<QQuickItem> host_;
  QMetaObject::Connection hostWidth_, hostHeight_;
  QUrl pageComponent_;
  std::optional<std::string> urlString_;
  QPointF lastPosition_;
  WebViewDelegate* delegate_ = nullptr;
  std::vector<PageScript> scripts_;
  QString autofillOrigin_;
  QString userAgent_;
  bool playerAgent_ = true;
  bool persistent_ = true;
  QUrl pageUrl_;
  std::optional<QUrl> pendingLoad_;
  bool pendingBlank_ = false;
  std::optional<PlaybackTimers::Id> loadTimer_;
  std::chrono::milliseconds loadTimeout_ = kLoadTimeout;
};

}  // namespace oblanto
