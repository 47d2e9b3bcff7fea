/*
 * Runs one web page for a component: the constructor collects the scripts, the user agent and the
 * profile choice, and `loadWebsite` then works out an address and loads it under a time-out. A
 * load or stop may be asked for before the page item exists, so the latest such request is parked
 * in `pendingLoad_` or `pendingBlank_` until `placePage` makes the item and carries it out.
 * Pop-ups come from the same `createPage` as the main page, which gives them the same scripts,
 * profile and message route. Touch, video and snapshot calls do nothing to a page that is not
 * there yet.
 */
#include "media/web/web_view_model.h"

#include <QBuffer>
#include <QFile>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>

#include <algorithm>

#include "base/logging/cloud_log.h"
#include "base/logging/log.h"
#include "base/settings/settings.h"
#include "components/component_services.h"
#include "media/web/model/login_autofill_script.h"
#include "media/web/model/web_address.h"
#include "media/web/model/web_error_kind.h"
#include "media/web/model/website_layout.h"
#include "media/web/page_flingo.h"
#include "media/web/page_message_bridge.h"
#include "media/web/touch_web_view.h"
#include "media/web/web_navigation_rules.h"
#include "media/web/web_profiles.h"
#include "media/web/web_view_delegate.h"
#include "playback/play_control.h"

namespace oblanto {
namespace {

// A page that calls `window.print()` only posts a message to the `print` handler. The object it
// posts to must exist by the time of that call, or the call throws.
constexpr const char* kPrintOverride =
    "window.print = function () { window.webkit.messageHandlers.print.postMessage('printing')}";
// Reaches the videos in the document at the moment it runs; those inside frames or added later are
// not touched.
constexpr const char* kPauseVideos =
    "var vids = document.getElementsByTagName('video'); for( var i = 0; i < vids.length; i++ ){vids.item(i).pause()}";
constexpr const char* kPlayVideos =
    "var vids = document.getElementsByTagName('video'); for( var i = 0; i < vids.length; i++ ){vids.item(i).play()}";
constexpr const char* kVolumeVideos =
    "var vids = document.getElementsByTagName('video'); for( var i = 0; i < vids.length; i++ ){vids.item(i).volume = ";

// A script resource of the player; none when it is missing or unreadable.
std::optional<QString> resource(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return QString::fromUtf8(file.readAll());
}

// The first entry of that name wins. Its value may be an empty string, which is why the caller
// tests it with `present`.
std::optional<std::string> metadataValue(const ContentType& content, const std::string& name) {
  for (const auto& meta : content.metadata())
    if (meta.name == name) return meta.value;
  return std::nullopt;
}

bool present(const std::optional<std::string>& text) { return text && !text->empty(); }

// Gives no bytes when the image cannot be encoded, as with a null image from a grab that failed;
// the callers test for that and send nothing.
QByteArray jpeg(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "JPEG", 100)) return {};
  return bytes;
}

}  // namespace

// The order matters: `loadWebsite` uses `delegate_`, so it comes last. No page item exists yet, so
// this first load is parked for `placePage`.
WebViewModel::WebViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control, QObject* parent)
    : VolumeViewModel(std::move(content), std::move(ref), control, parent) {
  const ContentType& c = element();
  const DataType* data = c.data.get();
  // The page's bridge to the player's handlers, in the main frame only: frames of other sites
  // never reach the player. The engine is loaded here, when a slide first has a web page.
  const QString channel = webEngine() ? webEngine()->channelScript() : QString();
  // Channel code and shim are joined into one script, so the channel code runs ahead of the shim.
  // Without a channel script the shim is left out too.
  if (!channel.isEmpty()) {
    if (auto shim = resource(QStringLiteral(":/Oblanto/Web/bridge.js")); shim)
      scripts_.push_back({QStringLiteral("bridge"), channel + QLatin1Char('\n') + *shim, false, false});
  }
  if (data && present(data->username()) && present(data->password())) {
    const auto configured = templatedURL();
    const QUrl site(QString::fromStdString(websiteAddress(urlString_.value_or(configured.value_or("")))));
    // Remembered so that the `loadWebsite` call below, when it finds the same origin, does not
    // build the script a second time.
    autofillOrigin_ = originOf(site);
    scripts_.push_back(
        {QStringLiteral("autofill"),
         QString::fromStdString(autofillScript(*data->username(), *data->password(), autofillOrigin_.toStdString())),
         false, true});
  }
  if (auto main = resource(QStringLiteral(":/Oblanto/Web/main.js")); main)
    scripts_.push_back({QStringLiteral("main"), *main, false, true});
  scripts_.push_back({QStringLiteral("print"), QString::fromLatin1(kPrintOverride), true, true});
  if (auto listeners = resource(QStringLiteral(":/Oblanto/Web/Listeners.js")); listeners)
    scripts_.push_back({QStringLiteral("Listeners"), *listeners, false, true});

  connect(&ComponentServices::of(control).selectedFlingoScreen(), &SelectedFlingoScreen::screenChanged, this,
          &WebViewModel::selectedFlingoScreenChanged);
  // The profile is persistent unless the content sets `cacheActive` to false; missing data or an
  // unset value counts as persistent.
  persistent_ = !(data && data->cacheActive && !*data->cacheActive);
  const auto browser = metadataValue(c, "browser");
  playerAgent_ = !present(browser);
  userAgent_ = QString::fromStdString(webUserAgent(browser, settings::playerVersion.get()));
  const PositionState& p = positionState();
  // The position is a fraction of a 1920 by 1080 frame: a width of 0.5 resolves the effects for
  // 960, a height of 0.5 for 540.
  delegate_ = new WebViewDelegate(EffectsItem::resolve(c.effects(), p.width * 1920, p.height * 1080), control, *this);
  loadWebsite();
}

WebViewModel::~WebViewModel() {
  // The timer's callback uses this object, so it must not fire once destruction has begun.
  cancelLoadTimer();
  // The host item may outlive this body by a moment (the scene is torn down at the end): its size
  // changes must not reach a model whose own part is gone.
  QObject::disconnect(hostWidth_);
  QObject::disconnect(hostHeight_);
  if (webView_) {
    // The handlers go first, so a late message of the page reaches nobody.
    webView_->bridge()->disconnect();
    webView_->closeChildView();
    webView_->setParentItem(nullptr);
    // Taken out of this object's children, or the QObject destructor would delete the page at once
    // instead of leaving it to the event loop.
    webView_->setParent(nullptr);
    webView_->deleteLater();
  }
}

TouchWebView* WebViewModel::webView() const { return webView_.data(); }

bool WebViewModel::menubar() const { return element().data && element().data->menubar.value_or(false); }

bool WebViewModel::closable() const { return element().params && element().params->closable; }

QVariant WebViewModel::selectedFlingoScreen() const {
  return ComponentServices::of(control()).selectedFlingoScreen().screen();
}

void WebViewModel::goBack() {
  if (webView_) webView_->goBack();
}

void WebViewModel::close() { stop(); }

std::optional<std::pair<std::string, std::string>> WebViewModel::credentials() const {
  const DataType* data = element().data.get();
  if (!data || !present(data->username()) || !present(data->password())) return std::nullopt;
  return std::make_pair(*data->username(), *data->password());
}

// An event action's address takes precedence over the content's. Both early returns leave a
// running load, its timer and `pageUrl_` as they were.
void WebViewModel::loadWebsite() {
  const std::optional<std::string> address = urlString_ ? urlString_ : templatedURL();
  if (!address) {
    DDLogCloud("Could not load website: missing URL", LogLevel::failure, name());
    return;
  }
  const std::string text = websiteAddress(*address);
  // Strict mode refuses malformed text instead of repairing it, and an address without a host is
  // refused even when it parses.
  const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) {
    DDLogCloud("failed to create URL from " + text, LogLevel::failure, name());
    return;
  }
  pageUrl_ = url;
  // Done before the load, so that the new document already gets the login script for its own
  // origin.
  fillLoginFormsOf(originOf(url));
  delegate_->pageLoadStarted();
  // The timer of an earlier load must not fail this one.
  cancelLoadTimer();
  loadTimer_ = control().timers().start(loadTimeout_, [this] { loadTimedOut(); });
  if (webView_) {
    webView_->load(url);
  } else {
    // At most one request is parked: a load clears the blank page and `stop` clears the load, so
    // the latest call wins.
    pendingLoad_ = url;
    pendingBlank_ = false;
  }
}

// The time counts from `loadWebsite`, so it can also run out while the page still waits to be
// placed. The id is dropped first, because a timer that has fired must not be cancelled later.
void WebViewModel::loadTimedOut() {
  loadTimer_.reset();
  if (webView_) webView_->stopLoading();
  DDLogCloud(webErrorReport(WebErrorKind::failed, "The request timed out.", kChromiumTimedOut), LogLevel::failure,
             name());
  reportError();
}

void WebViewModel::cancelLoadTimer() {
  if (loadTimer_) control().timers().cancel(*loadTimer_);
  loadTimer_.reset();
}

// Success and failure are treated alike: either way the time-out must not fire afterwards.
void WebViewModel::pageLoadEnded(bool /*succeeded*/) { cancelLoadTimer(); }

// Loads the address afresh each time, which is how one set through `setUrlString` takes effect,
// and closes a pop-up left from before.
void WebViewModel::play() {
  VolumeViewModel::play();
  loadWebsite();
  if (webView_) webView_->closeChildView();
}

void WebViewModel::stop() {
  // Otherwise a page stopped while loading would later be reported as timed out.
  cancelLoadTimer();
  if (webView_) {
    webView_->loadHtml(QStringLiteral("<html/>"));
  } else {
    pendingLoad_.reset();
    pendingBlank_ = true;
  }
  VolumeViewModel::stop();
}

void WebViewModel::pause(bool /*external*/) {
  if (webView_) webView_->evaluate(QString::fromLatin1(kPauseVideos));
}

void WebViewModel::resume() {
  if (webView_) webView_->evaluate(QString::fromLatin1(kPlayVideos));
}

void WebViewModel::clearError() {
  VolumeViewModel::clearError();
  loadWebsite();
}

void WebViewModel::applyVolume(float level) {
  if (webView_)
    webView_->evaluate(QString::fromLatin1(kVolumeVideos) + QString::fromStdString(volumeLiteral(level)) +
                       QStringLiteral(";}"));
}

// Passes the point through unchanged. Without a page, or with one that is in no window, it returns
// false and leaves `scenePos` alone, and the callers send no event.
bool WebViewModel::pageAt(double x, double y, QPointF& scenePos) const {
  if (!webView_ || !webView_->window()) return false;
  scenePos = QPointF(x, y);
  return true;
}

void WebViewModel::handleTap(double x, double y) {
  VolumeViewModel::handleTap(x, y);
  QPointF p;
  if (!pageAt(x, y, p)) return;
  // A tap becomes move, press and release at one point; the move puts the pointer there before the
  // press.
  webView_->mouseMoved(p);
  webView_->mouseDown(p);
  webView_->mouseUp(p);
  lastPosition_ = p;
}

void WebViewModel::touchDown(double x, double y) {
  QPointF p;
  if (!pageAt(x, y, p)) return;
  webView_->mouseMoved(p);
  webView_->mouseDown(p);
  lastPosition_ = p;
}

void WebViewModel::touchMoved(double x, double y) {
  QPointF p;
  if (!pageAt(x, y, p)) return;
  // A drag rather than a plain move, since the button has been down since `touchDown`.
  webView_->mouseDragged(p);
  lastPosition_ = p;
}

void WebViewModel::touchUp(double x, double y) {
  QPointF p;
  if (!pageAt(x, y, p)) return;
  webView_->mouseUp(p);
  lastPosition_ = p;
}

// Makes main pages and pop-ups alike; null when the engine, the component or the profile is
// missing, or when the component does not yield a `TouchWebView`.
TouchWebView* WebViewModel::createPage(QQmlEngine* engine) {
  if (!engine || pageComponent_.isEmpty()) return nullptr;
  // The engine first: without it the page cannot be made.
  QObject* profile = WebProfiles::profile(persistent_, userAgent_, playerAgent_);
  if (!profile) {
    LOG_ERROR("web page view not made: no web engine");
    return nullptr;
  }
  QQmlComponent component(engine, pageComponent_);
  // Delegate and profile go in as initial properties, so they are set before the creation of the
  // page completes.
  QObject* object =
      component.createWithInitialProperties({{QStringLiteral("delegate"), QVariant::fromValue<QObject*>(delegate_)},
                                             {QStringLiteral("profile"), QVariant::fromValue<QObject*>(profile)}});
  auto* page = qobject_cast<TouchWebView*>(object);
  if (!page) {
    LOG_ERROR("web page view not made: {}", component.errorString().toStdString());
    delete object;
    return nullptr;
  }
  // Keeps the QML engine's garbage collector from deleting a page whose pointer passes through
  // QML, as a pop-up's does. This model is the parent and owns it.
  QQmlEngine::setObjectOwnership(page, QQmlEngine::CppOwnership);
  page->setParent(this);
  page->setControl(&control());
  // The callers load only after this returns, so the first document already has the scripts.
  if (page->view()) installScripts(page->view());
  // The connection must not keep a bare pointer: the guard turns null when the page is deleted.
  QPointer<TouchWebView> guard(page);
  connect(page->bridge(), &PageMessageBridge::received, delegate_,
          [this, guard](const QString& handler, const QVariant& body) {
            if (guard) delegate_->pageMessage(guard, handler, body);
          });
  return page;
}

void WebViewModel::siteReached(const QString& origin) { fillLoginFormsOf(origin); }

// Rebuilds the login script for another origin; without credentials, or for the origin already
// served, nothing changes.
void WebViewModel::fillLoginFormsOf(const QString& origin) {
  const auto login = credentials();
  if (!login || origin == autofillOrigin_) return;
  autofillOrigin_ = origin;
  auto script = std::find_if(scripts_.begin(), scripts_.end(),
                             [](const PageScript& s) { return s.name == QLatin1String("autofill"); });
  if (script == scripts_.end()) return;
  // The list is updated even when there is no page yet, so pages made later, pop-ups included,
  // start with the new script.
  script->source = QString::fromStdString(autofillScript(login->first, login->second, origin.toStdString()));
  QObject* collection =
      webView_ && webView_->view() ? webView_->view()->property("userScripts").value<QObject*>() : nullptr;
  if (collection && webEngine() && !webEngine()->replaceScript(collection, *script))
    LOG_ERROR("page script {} not replaced", script->name.toStdString());
}

void WebViewModel::installScripts(QQuickItem* view) const {
  QObject* collection = view->property("userScripts").value<QObject*>();
  WebEngine* engine = webEngine();
  if (!collection || !engine) {
    LOG_ERROR("web page has no user scripts");
    return;
  }
  // Added in list order, and one that fails is logged without holding back the rest.
  for (const PageScript& s : scripts_)
    if (!engine->addScript(collection, s)) LOG_ERROR("page script {} not added", s.name.toStdString());
}

void WebViewModel::placePage(QQuickItem* host, const QUrl& pageComponent) {
  if (!host) return;
  if (!webView_) {
    // Kept because `makePopupPage` builds from it later; the argument of later placements is
    // ignored.
    pageComponent_ = pageComponent;
    webView_ = createPage(qmlEngine(host));
    // The parked request stays, so the next placement tries again.
    if (!webView_) return;
    if (pendingLoad_) {
      webView_->load(*pendingLoad_);
    } else if (pendingBlank_) {
      webView_->loadHtml(QStringLiteral("<html/>"));
    }
    pendingLoad_.reset();
    pendingBlank_ = false;
    emit webViewChanged();
  }
  // Otherwise the former host would go on triggering resizes.
  QObject::disconnect(hostWidth_);
  QObject::disconnect(hostHeight_);
  host_ = host;
  webView_->setParentItem(host);
  hostWidth_ = connect(host, &QQuickItem::widthChanged, this, &WebViewModel::followHostSize);
  hostHeight_ = connect(host, &QQuickItem::heightChanged, this, &WebViewModel::followHostSize);
  // The signals tell only of later changes, so the present size is taken here.
  followHostSize();
}

void WebViewModel::followHostSize() {
  if (webView_ && host_) webView_->setSize(host_->size());
}

MultiWebView* WebViewModel::makePopupPage(MultiWebView& parent) {
  // Uses the opener's QML engine, else the main page's; with neither, `createPage` returns null.
  TouchWebView* page = createPage(qmlEngine(&parent) ? qmlEngine(&parent) : (webView_ ? qmlEngine(webView_) : nullptr));
  return page;
}

QVariantMap WebViewModel::layout(double width, double height) const {
  const DataType* data = element().data.get();
  const WebsiteLayout l =
      websiteLayout(width, height, data ? data->mediaWidth() : std::nullopt, data ? data->mediaHeight() : std::nullopt,
                    EffectsItem::resolve(element().effects(), width, height).cropEffect, menubar());
  QVariantMap map{{QStringLiteral("pageWidth"), l.pageWidth}, {QStringLiteral("pageHeight"), l.pageHeight},
                  {QStringLiteral("scaleX"), l.scaleX},       {QStringLiteral("scaleY"), l.scaleY},
                  {QStringLiteral("offsetY"), l.offsetY},     {QStringLiteral("hasBar"), l.menuBar.has_value()}};
  // Without a menu bar these four keys are absent, so read `hasBar` first.
  if (l.menuBar) {
    map.insert(QStringLiteral("barX"), l.menuBar->x);
    map.insert(QStringLiteral("barY"), l.menuBar->y);
    map.insert(QStringLiteral("barWidth"), l.menuBar->width);
    map.insert(QStringLiteral("barHeight"), l.menuBar->height);
  }
  return map;
}

void WebViewModel::flingoScreenshot() {
  auto flingo = ComponentServices::of(control()).pageFlingo;
  if (!webView_ || !flingo) return;
  auto grab = webView_->grabToImage();
  if (!grab) {
    LOG_ERROR("failed to take snapshot of WebView");
    return;
  }
  // The picture arrives later; with this object as the context, nothing is sent once the model is
  // gone.
  connect(grab.data(), &QQuickItemGrabResult::ready, this, [grab, flingo] {
    const QByteArray bytes = jpeg(grab->image());
    if (bytes.isEmpty()) return;
    flingo->flingoImage(bytes.toStdString());
  });
}

void WebViewModel::flingoURL() {
  auto flingo = ComponentServices::of(control()).pageFlingo;
  if (!webView_ || !flingo) return;
  // Read now rather than in the callback, so the address belongs to the page being grabbed even if
  // it navigates meanwhile.
  const QUrl url = webView_->url();
  if (url.isEmpty()) return;
  auto grab = webView_->grabToImage();
  if (!grab) {
    LOG_ERROR("failed to take snapshot of WebView");
    return;
  }
  connect(grab.data(), &QQuickItemGrabResult::ready, this, [grab, flingo, url] {
    const QByteArray bytes = jpeg(grab->image());
    if (bytes.isEmpty()) return;
    flingo->flingoWebsite(url.toString(QUrl::FullyEncoded).toStdString(), bytes.toStdString());
  });
}

}  // namespace oblanto
