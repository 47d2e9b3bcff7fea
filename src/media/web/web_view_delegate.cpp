/*
 * Answers what a web page asks of the player and reports how its loads went. A load start resets
 * the trust and the per-load counters; navigations and load ends of the main page then update the
 * trust, against which login challenges and page messages are checked. Accepted messages are
 * parsed and passed to the screens, the printer, the keyboard or the playlist. Pop-ups share this
 * delegate with their page, so steps that concern the component's own load first ask isMainPage().
 */
#include "media/web/web_view_delegate.h"

#include <algorithm>

#include "base/encoding.h"
#include "base/logging/cloud_log.h"
#include "base/logging/log.h"
#include "base/model/player_paths.h"
#include "base/uuid.h"
#include "components/component_services.h"
#include "media/web/model/web_error_kind.h"
#include "media/web/multi_web_view.h"
#include "media/web/page_flingo.h"
#include "media/web/touch_web_view.h"
#include "media/web/web_engine/web_engine.h"
#include "media/web/web_navigation_rules.h"
#include "media/web/web_view_model.h"
#include "platform/printing/page_printer.h"
#include "playback/play_control.h"

namespace oblanto {
namespace {

// The handler is an attribute of the document's body, so it goes with the document;
// loadingChanged() sets it again after each load that ends with a page to show.
constexpr const char* kContextMenuScript = "document.body.setAttribute('oncontextmenu', 'event.preventDefault();');";
// The page's input fields report their clicks, for the on-screen keyboard. A document without the
// player's namespace (the blank page a stopped component shows, a page that put its own in its
// place) has nothing to watch them with, and is left as it is.
constexpr const char* kInputFieldScript =
    "(function () { try {"
    " var t = window.tarvish;"
    " if (!t || typeof t.addClickEventToInputfields !== 'function' || !t.observer ||"
    " typeof t.observer.observe !== 'function' || !document.body)"
    " return 'input fields not observed: the page has no player script';"
    " t.addClickEventToInputfields();"
    " t.observer.observe(document.body, {characterDataOldValue: false, subtree: true, childList: true, "
    "characterData: false});"
    " return 'input fields observed'; } catch (e) { return { error: String(e) }; } })()";

std::string addressForLog(const QUrl& url) { return url.toString(QUrl::RemoveUserInfo).toStdString(); }

// Compares the address as exact text with the screens listed at this moment. The message handlers
// use it so that a page can only name a screen that is on that list.
bool knownPeer(const PageFlingo& flingo, const std::string& address) {
  const auto screens = flingo.flingoScreens();
  return std::find(screens.begin(), screens.end(), address) != screens.end();
}

}  // namespace

// The model is also the QObject parent, so the delegate is deleted with it. The control is held by
// reference and must outlive both.
WebViewDelegate::WebViewDelegate(EffectsItem effects, PlayControl& control, WebViewModel& model)
    : QObject(&model), effects_(std::move(effects)), control_(control), model_(&model) {}

std::string WebViewDelegate::componentName() const { return model_ ? model_->name() : std::string("unknown"); }

bool WebViewDelegate::isMainPage(const MultiWebView* page) const {
  return model_ && page != nullptr && static_cast<const MultiWebView*>(model_->webView()) == page;
}

// Lets the first call through, then one per interval. A refused call leaves the stored time alone,
// so constant asking cannot push the next chance away: with an interval of 1000 ms, calls at 0,
// 600 and 1100 ms give yes, no, yes.
bool WebViewDelegate::admit(std::optional<TimePoint>& last, std::chrono::milliseconds interval) {
  const TimePoint now = control_.now();
  if (last && now - *last < interval) return false;
  last = now;
  return true;
}

// Trust begins again from the configured address, not from wherever the last load ended. The login
// count and the two log-once flags are per load, but the times used by admit() are kept, so
// reloading does not get a page around the intervals.
void WebViewDelegate::pageLoadStarted() {
  loginAttempts_ = 0;
  dialogLogged_ = false;
  popupRefusalLogged_ = false;
  if (model_) trust_.start(webOriginOf(model_->pageUrl()));
}

// Addresses without a host, such as about:blank or data:, are never trusted, whatever the trust
// holds.
bool WebViewDelegate::trusts(const QUrl& url) const { return !url.host().isEmpty() && trust_.trusts(webOriginOf(url)); }

bool WebViewDelegate::allowNavigation(MultiWebView* page, const QUrl& url, bool mainFrame, bool redirect) {
  if (redirect) LOG_INFO("Redirect?");
  // A site that sends its visitors on (to https, to www) speaks from where they arrive.
  if (mainFrame && isMainPage(page) && trust_.mainFrameNavigation(webOriginOf(url), redirect) && model_) {
    const auto reached = trust_.reached();
    // While the trust has reached no origin, the model is told the configured address instead of
    // this one.
    const QUrl site = reached ? url : model_->pageUrl();
    LOG_INFO("the site {} speaks from {}", originOf(model_->pageUrl()).toStdString(), originOf(site).toStdString());
    model_->siteReached(originOf(site));
  }
  if (isAllowedNavigation(url)) return true;
  LOG_WARNING("navigation refused{}: {}", mainFrame ? "" : " in a frame", addressForLog(url));
  return false;
}

// Handles the end of a load for the page and its pop-ups alike. Only the main page's result
// reaches the trust and the model's pageLoadEnded(); errors are reported for both.
void WebViewDelegate::loadingChanged(MultiWebView* page, int status, int errorCode, int errorDomain,
                                     const QString& errorString, const QUrl& url) {
  const bool main = isMainPage(page);
  switch (static_cast<PageLoadStatus>(status)) {
    case PageLoadStatus::started: return;
    case PageLoadStatus::stopped:
      if (main && model_) model_->pageLoadEnded(false);
      LOG_VERBOSE("request was cancelled");
      return;
    case PageLoadStatus::succeeded:
    case PageLoadStatus::failed: break;
  }
  const bool succeeded = static_cast<PageLoadStatus>(status) == PageLoadStatus::succeeded;
  if (main) trust_.loadEnded(webOriginOf(url));
  // This is tested before success, so an error status never enters the failure branch. A 404 is
  // logged as a notice, the model is told the load succeeded, and the scripts below still run on
  // the page the server sent.
  if (errorDomain == kHttpStatusCodeErrorDomain) {
    // An error status is a notice; the page the server sent is shown.
    if (errorCode >= 400 && errorCode <= 599) {
      DDLogCloud("Website responded with statuscode " + std::to_string(errorCode) + " while loading " +
                     (url.isEmpty() ? std::string("unknown") : addressForLog(url)),
                 LogLevel::notice, componentName());
    }
  } else if (!succeeded) {
    const WebErrorKind kind = webErrorKind(errorCode);
    switch (kind) {
      case WebErrorKind::cancelled: LOG_VERBOSE("request was cancelled"); break;
      case WebErrorKind::policyInterrupted:
        DDLogCloud(webErrorReport(kind, errorString.toStdString(), errorCode), LogLevel::notice, componentName());
        break;
      case WebErrorKind::failed:
        DDLogCloud(webErrorReport(kind, errorString.toStdString(), errorCode), LogLevel::failure, componentName());
        // A pop-up shares the page's delegate: its failure is the component's too.
        if (model_)
          QMetaObject::invokeMethod(
              model_.data(),
              [m = model_] {
                // The call is queued, so it runs after this handler has returned; the pointer is
                // tested again because the model may be gone by then.
                if (m) m->reportError();
              },
              Qt::QueuedConnection);
        break;
    }
    // A cancelled or policy-interrupted load also counts as not succeeded for the model, though
    // only the failed kind reports an error to it.
    if (main && model_) model_->pageLoadEnded(false);
    return;
  }
  if (main && model_) model_->pageLoadEnded(true);
  if (!page) return;
  page->evaluate(QString::fromLatin1(kContextMenuScript));
  page->evaluate(QString::fromLatin1(kInputFieldScript), [](const QVariant& result) {
    // The script returns a text or an object with "error". A text converts to an empty map, so it
    // falls through to the debug line.
    const QVariantMap map = result.toMap();
    if (map.contains(QStringLiteral("error"))) {
      LOG_ERROR("javaScript evaluated Error: {}", map.value(QStringLiteral("error")).toString().toStdString());
    } else {
      LOG_DEBUG("{}", result.toString().toStdString());
    }
  });
}

// A null result means the request gets no new window, either because it was refused or because its
// address was loaded into the pop-up already open.
MultiWebView* WebViewDelegate::popupFor(MultiWebView* page, const QUrl& requestedUrl) {
  if (!model_ || !page) return nullptr;
  if (!requestedUrl.isEmpty() && !isAllowedNavigation(requestedUrl)) {
    LOG_WARNING("pop-up refused: {}", addressForLog(requestedUrl));
    return nullptr;
  }
  // The interval is used up here, before the open pop-up is looked for, so requests that only load
  // into that one count too. A request refused for its address above does not count.
  if (!admit(lastPopup_, kPopupInterval)) {
    if (!popupRefusalLogged_)
      LOG_WARNING("pop-up refused: the page asks for pop-ups faster than one in {} ms", kPopupInterval.count());
    popupRefusalLogged_ = true;
    return nullptr;
  }
  // A component shows one pop-up. A request while it is open, its own among them, loads in it;
  // the engine is answered no window, so every pop-up view is opened into once, when it is new,
  // and the refused window never gets a view.
  MultiWebView* open = page->isPopup() ? page : page->childView();
  // A request with an empty address leaves the open pop-up showing what it has.
  if (open) {
    if (!requestedUrl.isEmpty()) open->load(requestedUrl);
    return nullptr;
  }
  MultiWebView* child = model_->makePopupPage(*page);
  if (!child) return nullptr;
  // A page 1920 units wide with a renderWidth of 960 gives 2.0 units per crop unit. Without a crop
  // effect, or with a width of zero, the factor stays 1.0 and the division is skipped.
  double unitsPerCropUnit = 1.0;
  if (effects_.cropEffect && effects_.cropEffect->renderWidth > 0)
    unitsPerCropUnit = page->width() / effects_.cropEffect->renderWidth;
  page->setChildView(child, popupLayout(page->width(), page->height(), effects_.cropEffect, unitsPerCropUnit));
  return child;
}

// Only a pop-up that is still its parent's current child is taken down. A main page that closes
// itself, or a pop-up already replaced, is just logged.
void WebViewDelegate::pageClosed(MultiWebView* page) {
  if (!page) return;
  LOG_INFO("webView closed {}", addressForLog(page->url()));
  if (auto* parent = qobject_cast<MultiWebView*>(page->parentItem()); parent && parent->childView() == page)
    parent->closeChildView();
}

// An empty list means no login is given. Proxy challenges always get one, so the site's
// credentials are not sent to a proxy.
QStringList WebViewDelegate::credentialsFor(const QUrl& url, bool proxy) {
  LOG_VERBOSE("Auth Challange");
  if (proxy || !model_) return {};
  const auto credentials = model_->credentials();
  if (!credentials) return {};
  // Only the configured site gets them: not a frame, redirect or pop-up of another origin.
  if (!trusts(url)) {
    LOG_WARNING("login challenge of {} not answered", originOf(url).toStdString());
    return {};
  }
  // Counted after the trust check, so challenges of other origins do not use up the attempts. The
  // limit stops wrong credentials from being sent again and again within one load;
  // pageLoadStarted() sets the count back to zero.
  if (loginAttempts_ >= kMaximumLoginAttempts) return {};
  ++loginAttempts_;
  return {QString::fromStdString(credentials->first), QString::fromStdString(credentials->second)};
}

void WebViewDelegate::renderProcessTerminated(MultiWebView* page) {
  std::string message = "component " + componentName() + " terminated unexpectedly";
  if (page && !page->url().isEmpty()) message += " while loading url " + addressForLog(page->url());
  DDLogCloud(message, LogLevel::notice);
}

// Logs the first dialog of a load only, so a page that opens them in a loop cannot fill the log.
void WebViewDelegate::javaScriptDialogAnswered(MultiWebView* /*page*/, const QString& kind) {
  if (dialogLogged_) return;
  dialogLogged_ = true;
  LOG_WARNING("page dialogs ({}) are answered at once and never shown", kind.toStdString());
}

void WebViewDelegate::certificateRejected(const QUrl& url, const QString& description) {
  LOG_WARNING("certificate of {} refused: {}", addressForLog(url), description.toStdString());
}

// Second half of a print: pageMessage() has the view write the PDF, and the finished file is sent
// to the printer here. The printer and the model are looked up afresh, since either may have gone
// while the file was written.
void WebViewDelegate::pdfPrinted(const QString& filePath, bool success) {
  if (!success) {
    LOG_ERROR("the page could not be made into a PDF for printing");
    return;
  }
  auto printer = ComponentServices::of(control_).pagePrinter;
  if (!printer || !model_) return;
  printer->print(filePath.toStdString(), model_->name(), [](bool printed) {
    if (printed) LOG_INFO("page printed");
  });
}

// Messages pass through three gates in turn: the body's type, the trust in the page's current
// address, and the handler's name. The type comes first because everything but "print" is read as
// text.
void WebViewDelegate::pageMessage(MultiWebView* page, const QString& handler, const QVariant& body) {
  if (!model_ || !page) return;
  // The print handler takes any body; the other speaks in texts only.
  const bool text = body.typeId() == QMetaType::QString;
  if (handler != QLatin1String("print") && !text) return;
  if (handler == QLatin1String("tarvish")) LOG_DEBUG("Received event {}", body.toString().toStdString());
  // Only the configured site speaks to the player; the bridge lives in main frames only.
  if (!trusts(page->url())) {
    LOG_WARNING("message of {} dropped: not the configured site", originOf(page->url()).toStdString());
    return;
  }
  if (handler == QLatin1String("print")) {
    // The interval starts with the request, so one that then finds no printer still holds back the
    // next.
    if (!admit(lastPrint_, kPrintInterval)) {
      LOG_WARNING("print refused: at most one print in {} s", kPrintInterval.count() / 1000);
      return;
    }
    auto printer = ComponentServices::of(control_).pagePrinter;
    if (!printer || !page->view()) return;
    if (!printer->hasDefaultPrinter()) {
      DDLogCloud("trying to print but no default printer configured", LogLevel::notice);
      return;
    }
    // A fresh UUID in each name keeps a new print from overwriting a file that is still being
    // printed.
    const auto pdf = dataRoot() / "tmpFiles" / ("print-" + makeUuidV4() + ".pdf");
    // Taking an error code keeps a folder that cannot be made from throwing out of this handler.
    std::error_code ignored;
    std::filesystem::create_directories(pdf.parent_path(), ignored);
    // The method is called by name, so this code needs none of the engine's types and does not
    // link its libraries.
    QMetaObject::invokeMethod(page->view(), "printToPdf", Q_ARG(QString, QString::fromStdString(pdf.string())));
    return;
  }
  if (handler != QLatin1String("tarvish")) return;
  const std::string words = body.toString().toStdString();
  const PageMessage message = parsePageMessage(words);
  if (std::holds_alternative<UnknownMessage>(message)) {
    LOG_DEBUG("Received unkown message with body: {}", words);
    return;
  }
  handleMessage(message);
}

// Expects a message that pageMessage() has already found to come from a trusted page and to be of
// a known kind; a kind without a branch here would be ignored silently. Each screen address named
// by the page must still pass knownPeer().
void WebViewDelegate::handleMessage(const PageMessage& message) {
  ComponentServices& services = ComponentServices::of(control_);
  const auto flingo = services.pageFlingo;
  std::visit(
      [&](const auto& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, FlingoSelectionMessage>) {
          if (!flingo || !knownPeer(*flingo, m.address)) {
            LOG_WARNING("screen selection dropped: {} is no peer found by discovery", m.address);
            return;
          }
          flingo->selectScreen(m.address, m.container);
        } else if constexpr (std::is_same_v<M, FlingoMessage>) {
          if (!flingo) {
            LOG_WARNING("hand-over dropped: no Flingo on this player");
            return;
          }
          // A named target gets the content directly. Without one, the content goes through the
          // calls below that take no address.
          if (!m.target.empty()) {
            if (!knownPeer(*flingo, m.target)) {
              LOG_WARNING("hand-over dropped: {} is no peer found by discovery", m.target);
              return;
            }
            flingo->simpleFlingo(m.target, m.type, m.url, m.data);
            return;
          }
          const nlohmann::json byUrl = {{"url", m.urlText}};
          switch (m.type) {
            case FlingoType::image:
              // An image with data is sent as that data; without data only {"url": urlText} goes
              // out. Video works the same way, while documents go by address even when data came
              // along.
              if (m.data) flingo->flingoImage(*m.data);
              else flingo->send(FlingoType::image, byUrl);
              break;
            case FlingoType::video:
              if (m.data) flingo->flingoVideo(*m.data);
              else flingo->send(FlingoType::video, byUrl);
              break;
            case FlingoType::document: flingo->send(FlingoType::document, byUrl); break;
            // The selected screen takes the other kinds by their address, as a web page.
            case FlingoType::website:
            case FlingoType::camera:
            case FlingoType::line: flingo->send(FlingoType::website, byUrl); break;
          }
        } else if constexpr (std::is_same_v<M, ClearFlingoMessage>) {
          if (!flingo) return;
          // The address is optional: a clear without one skips the peer check and is passed on
          // with no address.
          if (m.address && !knownPeer(*flingo, *m.address)) {
            LOG_WARNING("clear dropped: {} is no peer found by discovery", *m.address);
            return;
          }
          flingo->clearFlingo(m.address, true);
        } else if constexpr (std::is_same_v<M, TextfieldClickMessage>) {
          if (auto* keyboard = services.findComponent("keyboard")) keyboard->play();
        } else if constexpr (std::is_same_v<M, NextMessage>) {
          LOG_INFO("got next command");
          if (!admit(lastNext_, kNextInterval)) {
            LOG_WARNING("next refused: the page asks faster than once in {} ms", kNextInterval.count());
            return;
          }
          // The trigger is set only once the interval has let the request through, and before the
          // slide change is posted.
          control_.current().setTrigger(TriggerKind::WEBSITE_NEXT);
          PlayControl* control = &control_;
          const bool manual = m.manual;
          // Posted rather than called here, so the slide does not change while the page's message
          // is still being handled. The task captures the control and not this delegate, which may
          // be gone by then, and looks up the slide when it runs.
          control->timers().post([control, manual] {
            SlideViewModel* slide = control->current().observableMainSlide().model();
            if (slide && slide->slide()) control->playNextSlide(slide->slide(), PlaylistLevel::slide, false, manual);
          });
        }
      },
      message);
}

}  // namespace oblanto
