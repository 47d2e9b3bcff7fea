#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>
#include <string>

#include "base/model/clock.h"
#include "media/web/model/origin_trust.h"
#include "media/web/model/page_message.h"
#include "playback/model/effects_item.h"

namespace oblanto {

class MultiWebView;
class PlayControl;
class WebViewModel;

// Decides for the pages of one web component (its page and its pop-up): which navigations go
// ahead, how failed loads and error statuses are reported, which login challenges get the
// component's credentials, where a pop-up goes, and what the page's messages do. WebPage.qml hands
// the engine's signals to it. The engine keeps the cookies of responses itself, so nothing here
// copies them.
class WebViewDelegate final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the web component's model.")

 public:
  WebViewDelegate(EffectsItem effects, PlayControl& control, WebViewModel& model);

  // Engine signals, from WebPage.qml. `redirect`: the navigation follows a server's redirect.
  Q_INVOKABLE bool allowNavigation(oblanto::MultiWebView* page, const QUrl& url, bool mainFrame, bool redirect);
  Q_INVOKABLE void loadingChanged(oblanto::MultiWebView* page, int status, int errorCode, int errorDomain,
                                  const QString& errorString, const QUrl& url);
  // The new pop-up page a new-window request opens in; none when none may open, or when the
  // component's pop-up is open already: the request then loads in that one.
  Q_INVOKABLE oblanto::MultiWebView* popupFor(oblanto::MultiWebView* page, const QUrl& requestedUrl);
  Q_INVOKABLE void pageClosed(oblanto::MultiWebView* page);
  // The user name and password for a challenge, or nothing.
  Q_INVOKABLE QStringList credentialsFor(const QUrl& url, bool proxy);
  Q_INVOKABLE void renderProcessTerminated(oblanto::MultiWebView* page);
  Q_INVOKABLE void javaScriptDialogAnswered(oblanto::MultiWebView* page, const QString& kind);
  Q_INVOKABLE void certificateRejected(const QUrl& url, const QString& description);
  Q_INVOKABLE void pdfPrinted(const QString& filePath, bool success);

  // A message a page posted to a handler ("tarvish" or "print").
  void pageMessage(MultiWebView* page, const QString& handler, const QVariant& body);
  // The messages of the "tarvish" handler once the sender is accepted.
  void handleMessage(const PageMessage& message);

  // The page started again: login attempts and per-load notes start over, and so does the chain
  // of redirects that may move the trusted origin.
  void pageLoadStarted();
  // Whether a page at this address speaks for the configured site: its login challenges are
  // answered, its messages heard.
  bool trusts(const QUrl& url) const;

  // Minimum spacing of pop-up loads, "next" messages and prints.
  static constexpr std::chrono::milliseconds kPopupInterval{2000};
  static constexpr std::chrono::milliseconds kNextInterval{1000};
  static constexpr std::chrono::milliseconds kPrintInterval{60000};
  static constexpr int kMaximumLoginAttempts = 3;

 private:
  std::string componentName() const;
  bool admit(std::optional<TimePoint>& last, std::chrono::milliseconds interval);
  bool isMainPage(const MultiWebView* page) const;

  EffectsItem effects_;
  PlayControl& control_;
  QPointer<WebViewModel> model_;
  int loginAttempts_ = 0;
  bool dialogLogged_ = false;
  bool popupRefusalLogged_ = false;
  std::optional<TimePoint> lastPopup_, lastNext_, lastPrint_;
  OriginTrust trust_;
};

}  // namespace oblanto
