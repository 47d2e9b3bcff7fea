#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QHostInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "base/logging/cloud_log.h"
#include "base/settings/settings.h"
#include "media/web/multi_web_view.h"
#include "media/web/page_flingo.h"
#include "media/web/touch_web_view.h"
#include "media/web/web_view_delegate.h"
#include "media/web/web_view_model.h"
#include "platform/printing/page_printer.h"
#include "support/component_fixture.h"
#include "support/event_loop_wait.h"
#include "support/folder_http_server.h"
#include "support/log_lines.h"

namespace oblanto {
namespace {

constexpr int kWidth = 960, kHeight = 540;
constexpr int kLoadWait = 60000;
// A pop-up's page starts a renderer of its own, which a loaded machine can take long over.
constexpr int kDocumentWait = 180000;

class RecordingFlingo final : public PageFlingo {
 public:
  std::vector<std::string> flingoScreens() const override { return {}; }
  void selectScreen(const std::string& a, const std::string&) override { calls.push_back("select " + a); }
  void simpleFlingo(const std::string& a, FlingoType, const std::optional<std::string>&,
                    const std::optional<std::string>&) override {
    calls.push_back("simple " + a);
  }
  void send(FlingoType, const nlohmann::json& body) override { calls.push_back("send " + body.dump()); }
  void flingoImage(const std::string&) override { calls.push_back("image"); }
  void flingoVideo(const std::string&) override { calls.push_back("video"); }
  void flingoWebsite(const std::string& url, const std::string&) override { calls.push_back("website " + url); }
  void clearFlingo(const std::optional<std::string>& a, bool) override { calls.push_back("clear " + a.value_or("")); }
  std::vector<std::string> calls;
};

// Takes the PDF the page was printed to, as CUPS's lp would.
class RecordingPrinter final : public PagePrinter {
 public:
  bool hasDefaultPrinter() override { return hasPrinter; }
  void print(const std::filesystem::path& pdf, const std::string& title, Done done) override {
    std::ifstream in(pdf, std::ios::binary);
    std::string head(4, '\0');
    in.read(head.data(), 4);
    printed.push_back(head + " " + title);
    std::filesystem::remove(pdf);
    if (done) done(true);
  }
  bool hasPrinter = true;
  std::vector<std::string> printed;
};

// The record of cloud-log reports while a test runs.
class Reports {
 public:
  Reports() {
    setCloudLogHandler([this](CloudLogReport r) {
      std::lock_guard lock(mutex_);
      texts_.push_back(r.message);
    });
  }
  ~Reports() { setCloudLogHandler(nullptr); }
  bool has(const std::string& prefix) const {
    std::lock_guard lock(mutex_);
    for (const auto& t : texts_)
      if (t.rfind(prefix, 0) == 0) return true;
    return false;
  }
  // A page can be drawn before its load is reported finished: a report may follow the picture.
  bool arrives(const std::string& prefix) const {
    return testing::spinUntil([&] { return has(prefix); }, 20000);
  }
  std::vector<std::string> all() const {
    std::lock_guard lock(mutex_);
    return texts_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> texts_;
};

// The web peers (tests/media/web/web_peer.py) over a folder of pages the test writes.
class WebPeer {
 public:
  explicit WebPeer(const std::filesystem::path& folder) {
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral(OBLANTO_SOURCE_DIR "/tests/media/web/web_peer.py"), QStringLiteral("--folder"),
                    QString::fromStdString(folder.string())});
    const QRegularExpression ports(QStringLiteral("ports (\\d+) (\\d+) (\\d+)"));
    QByteArray out;
    testing::spinUntil(
        [&] {
          out += process_.readAllStandardOutput();
          const auto m = ports.match(QString::fromUtf8(out));
          if (m.hasMatch()) {
            main = m.captured(1).toInt();
            second = m.captured(2).toInt();
            tls = m.captured(3).toInt();
          }
          return main != 0 || process_.state() == QProcess::NotRunning;
        },
        30000);
  }
  ~WebPeer() {
    process_.kill();
    process_.waitForFinished(5000);
  }
  std::string url(int port, const std::string& path, const char* scheme = "http") const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + path;
  }
  // What the servers saw.
  QJsonArray log() {
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(QString::fromStdString(url(main, "/__log")))));
    testing::spinUntil([&] { return reply->isFinished(); }, 20000);
    const QJsonArray entries = QJsonDocument::fromJson(reply->readAll()).array();
    reply->deleteLater();
    return entries;
  }

  int main = 0, second = 0, tls = 0;

 private:
  QProcess process_;
};

class WebView : public testing::ComponentFixture {
 protected:
  WebView() : pages_(dir_.path() / "pages") {
    std::filesystem::create_directories(pages_);
    services().pageFlingo = flingo_;
    // The views of QML modules (the menu bar's) lie in the resources.
    engine_.addImportPath(QStringLiteral("qrc:/"));
  }
  ~WebView() override {
    item_.reset();
    window_.reset();
    models_.clear();
    // The pages go before the engine that made them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }

  void page(const std::string& name, const std::string& html) { std::ofstream(pages_ / name) << html; }
  WebPeer& peer() {
    if (!peer_) peer_ = std::make_unique<WebPeer>(pages_);
    return *peer_;
  }

  std::shared_ptr<ContentType> content(const std::string& url) {
    auto c = testing::element("web", ComponentType::website);
    c->params->position = {"relative", 0, 0, 0, 1, 1};
    c->data->setUrl(url);
    return c;
  }

  WebViewModel& show(std::shared_ptr<ContentType> c, std::chrono::milliseconds timeout = WebViewModel::kLoadTimeout) {
    ContentRef ref = testing::refOf(*c);
    auto m = std::make_shared<WebViewModel>(c, ref, *control_);
    m->setLoadTimeout(timeout);
    m->loadWebsite();
    models_.push_back(m);
    window_ = std::make_unique<QQuickWindow>();
    window_->setFlags(Qt::FramelessWindowHint);
    window_->setColor(Qt::black);
    window_->setGeometry(0, 0, kWidth, kHeight);
    QQmlComponent component(&engine_,
                            QUrl::fromLocalFile(OBLANTO_SOURCE_DIR "/qml/media/web/WebsiteComponentView.qml"));
    EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
    auto* object = component.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(m.get())}});
    item_.reset(qobject_cast<QQuickItem*>(object));
    EXPECT_NE(item_, nullptr) << component.errorString().toStdString();
    if (item_) {
      item_->setParentItem(window_->contentItem());
      item_->setSize(QSizeF(kWidth, kHeight));
    }
    window_->show();
    testing::spinUntil([&] { return window_->isExposed(); }, 10000);
    return *m;
  }

  // Runs a script in a page and waits for its answer.
  QVariant js(const QString& script, MultiWebView* page = nullptr) {
    if (!page) page = models_.back()->webView();
    if (!page) return {};
    // An answer may come after the wait has given up: it must find its place still there.
    struct Answer {
      bool done = false;
      QVariant result;
    };
    auto answer = std::make_shared<Answer>();
    page->evaluate(script, [answer](const QVariant& r) {
      answer->result = r;
      answer->done = true;
    });
    testing::spinUntil([&] { return answer->done; }, 20000);
    return answer->result;
  }
  // The page in `page` has loaded its document: its load handler gives it `title`, read from the
  // engine's view, so no script round trip waits behind a busy renderer.
  bool documentLoaded(MultiWebView* page, const QString& title) {
    QPointer<MultiWebView> p(page);
    return testing::spinUntil([&] { return p && p->view() && p->view()->property("title").toString() == title; },
                              kDocumentWait);
  }
  // The view's address changes when a navigation starts, while the document before it (the first,
  // empty one among them) still answers scripts: a script meant for the new page waits until the
  // page that answers is that one, and loaded.
  bool loadedFrom(const std::string& url, MultiWebView* page = nullptr) {
    return testing::spinUntil(
        [&] {
          MultiWebView* p = page ? page : models_.back()->webView();
          if (!p || p->url().toString().toStdString() != url) return false;
          const QStringList answer =
              js(QStringLiteral("document.readyState + ' ' + location.href"), p).toString().split(QLatin1Char(' '));
          return answer.size() == 2 && answer[0] == QLatin1String("complete") && QUrl(answer[1]) == p->url();
        },
        kLoadWait);
  }
  QImage grab() {
    QCoreApplication::processEvents();
    return window_->grabWindow();
  }
  static bool near(QColor c, QColor want) {
    return std::abs(c.red() - want.red()) < 40 && std::abs(c.green() - want.green()) < 40 &&
           std::abs(c.blue() - want.blue()) < 40;
  }
  bool showsColour(QColor want, QPoint at = {kWidth / 2, kHeight / 2}) {
    return testing::spinUntil(
        [&] {
          const QImage shot = grab();
          const double s = shot.width() / double(kWidth);
          return !shot.isNull() && near(shot.pixelColor(int(at.x() * s), int(at.y() * s)), want);
        },
        20000);
  }
  // Real pointer events of the X server, into the player's window.
  void xdotool(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    p.waitForFinished(20000);
    testing::spinUntil([] { return false; }, 150);
  }
  void drag(QPoint from, QPoint to, int steps = 5) {
    xdotool({"mousemove", QString::number(from.x()), QString::number(from.y())});
    xdotool({"mousedown", "1"});
    for (int i = 1; i <= steps; ++i) {
      const QPoint p = from + (to - from) * i / steps;
      xdotool({"mousemove", QString::number(p.x()), QString::number(p.y())});
    }
    xdotool({"mouseup", "1"});
  }
  int scrollY() { return js(QStringLiteral("window.scrollY")).toInt(); }

  std::filesystem::path pages_;
  std::unique_ptr<WebPeer> peer_;
  std::shared_ptr<RecordingFlingo> flingo_ = std::make_shared<RecordingFlingo>();
  std::vector<std::shared_ptr<WebViewModel>> models_;
  QQmlEngine engine_;
  std::unique_ptr<QQuickWindow> window_;
  std::unique_ptr<QQuickItem> item_;
};

const char* kLongPage = R"(<html><body style="margin:0;background:#ff0000">
<div id="top" style="height:300px;background:#00ff00"></div>
<div data-movable id="knob" style="position:absolute;left:0;top:0;width:200px;height:200px;background:#0000ff"></div>
<div style="height:6000px"></div>
<script>
  window.knobMoves = 0;
  document.getElementById('knob').addEventListener('mousemove', function (e) { if (e.buttons) window.knobMoves++; });
</script></body></html>)";

TEST_F(WebView, ShowsThePageWithThePlayersAgent) {
  page("red.html", "<html><body style='margin:0;background:#ff0000'><script>document.title = "
                   "navigator.userAgent</script></body></html>");
  auto& m = show(content(peer().url(peer().main, "/red.html")));
  ASSERT_TRUE(loadedFrom(peer().url(peer().main, "/red.html")));
  EXPECT_TRUE(showsColour(Qt::red));
  EXPECT_EQ(js(QStringLiteral("navigator.userAgent")).toString(), m.userAgent());
  EXPECT_TRUE(m.userAgent().contains(QLatin1String("Oblanto/")));
  EXPECT_EQ(js(QStringLiteral("typeof window.tarvish.movablestatus")).toString(), QLatin1String("function"));
  EXPECT_FALSE(m.hasError());
}

// After each load the player has the page's input fields watched through its own script: on a
// page whose namespace is gone or another, and on the first empty document of a pop-up, it leaves
// the page alone instead of failing there.
TEST_F(WebView, InputFieldsAreWatchedOnlyWhereThePlayersScriptIs) {
  testing::LogLines log;
  auto answers = [&] { return log.count("input fields ") + log.count("javaScript evaluated"); };
  page("field.html", "<html><body><input id='f'></body></html>");
  page("removed.html", "<html><body><input id='f'><script>delete window.tarvish;</script></body></html>");
  page("own.html", "<html><body><input id='f'><script>window.tarvish = {};</script></body></html>");
  struct Case {
    const char* path;
    bool watched;
  };
  for (const Case& c : {Case{"/field.html", true}, Case{"/removed.html", false}, Case{"/own.html", false}}) {
    SCOPED_TRACE(c.path);
    const int before = answers();
    show(content(peer().url(peer().main, c.path)));
    ASSERT_TRUE(loadedFrom(peer().url(peer().main, c.path)));
    ASSERT_TRUE(testing::spinUntil([&] { return answers() > before; }, kDocumentWait)) << log.text();
    EXPECT_EQ(js(QStringLiteral("document.getElementById('f').__tarvishWatched === true")).toBool(), c.watched);
    if (!c.watched) continue;
    // A field the page adds later is watched too.
    js(QStringLiteral("var g = document.createElement('input'); g.id = 'g'; document.body.appendChild(g); 1"));
    EXPECT_TRUE(js(QStringLiteral("document.getElementById('g').__tarvishWatched === true")).toBool());
  }
  // A pop-up opened by the page starts as an empty document of the opener's making, which the
  // player's scripts never reach; its page then has them.
  auto& opener = show(content(peer().url(peer().main, "/field.html")));
  ASSERT_TRUE(loadedFrom(peer().url(peer().main, "/field.html")));
  ASSERT_TRUE(testing::spinUntil([&] { return log.count("input fields observed") == 2; }, kDocumentWait));
  js(QString::fromStdString("window.open('" + peer().url(peer().main, "/field.html") + "'); 1"));
  ASSERT_TRUE(testing::spinUntil([&] { return opener.webView()->popupOpen(); }, 20000));
  ASSERT_TRUE(testing::spinUntil([&] { return log.count("input fields observed") == 3; }, kDocumentWait)) << log.text();
  EXPECT_EQ(log.count("input fields not observed: the page has no player script"), 3) << log.text();
  EXPECT_EQ(log.count("javaScript evaluated Error"), 0) << log.text();
}

TEST_F(WebView, MessagesComeOnlyFromTheConfiguredSitesMainFrame) {
  page("frame.html", "<html><body><script>"
                     "var h = window.webkit && window.webkit.messageHandlers;"
                     "document.title = h ? 'handlers' : 'none';"
                     "if (h) h.tarvish.postMessage('clearFlingo#');"
                     "</script></body></html>");
  page("talk.html", "<html><body style='margin:0;background:#ff0000'>"
                    "<script>window.webkit.messageHandlers.tarvish.postMessage('flingo#image#http://a/b.png##');"
                    "window.webkit.messageHandlers.tarvish.postMessage(42);</script>"
                    "<iframe id='f' src='http://127.0.0.1:" +
                        std::to_string(peer().second) +
                        "/frame.html'></iframe>"
                        "</body></html>");
  show(content(peer().url(peer().main, "/talk.html")));
  ASSERT_TRUE(loadedFrom(peer().url(peer().main, "/talk.html")));
  EXPECT_TRUE(testing::spinUntil([&] { return !flingo_->calls.empty(); }, 20000));
  // Time for the frame to have spoken, had it been able to.
  testing::spinUntil([] { return false; }, 1500);
  EXPECT_EQ(flingo_->calls, (std::vector<std::string>{"send {\"url\":\"http://a/b.png\"}"}));
}

TEST_F(WebView, PopupCoversNinetyPercentWithTwoCloseButtons) {
  page("opener.html", "<html><body style='margin:0;background:#ff0000'></body></html>");
  page("popup.html", "<html><body style='margin:0;background:#00ff00' onload='document.title=\"popup\"'>pop-up"
                     "</body></html>");
  page("again.html", "<html><body style='margin:0;background:#0000ff' onload='document.title=\"again\"'>"
                     "</body></html>");
  auto& m = show(content(peer().url(peer().main, "/opener.html")));
  ASSERT_TRUE(loadedFrom(peer().url(peer().main, "/opener.html")));
  js(QStringLiteral("window.open('/popup.html'); 1"));
  TouchWebView* pageView = m.webView();
  ASSERT_TRUE(testing::spinUntil([&] { return pageView->popupOpen(); }, 20000));
  MultiWebView* child = pageView->childView();
  EXPECT_DOUBLE_EQ(child->x(), kWidth * 0.05);
  EXPECT_DOUBLE_EQ(child->y(), kHeight * 0.05);
  EXPECT_DOUBLE_EQ(child->width(), kWidth * 0.9);
  EXPECT_DOUBLE_EQ(child->height(), kHeight * 0.9);
  ASSERT_TRUE(documentLoaded(child, QStringLiteral("popup")));
  EXPECT_EQ(child->url().toString().toStdString(), peer().url(peer().main, "/popup.html"));
  EXPECT_TRUE(showsColour(Qt::green));
  EXPECT_TRUE(showsColour(Qt::red, {10, 10}));
  const QRectF top = pageView->topCloseButton();
  const QRectF bottom = pageView->bottomCloseButton();
  EXPECT_NEAR(top.center().x(), child->x() + child->width(), 0.01);
  EXPECT_NEAR(top.center().y(), child->y(), 0.01);
  EXPECT_NEAR(bottom.center().y(), child->y() + child->height(), 0.01);
  EXPECT_NEAR(top.width(), 0.055 * child->height(), 0.01);
  // A second request loads in the open pop-up.
  seconds(3);
  js(QStringLiteral("window.open('/again.html'); 1"));
  ASSERT_TRUE(documentLoaded(child, QStringLiteral("again")));
  EXPECT_EQ(pageView->childView(), child);
  // The lower close button, clicked with the real pointer, closes it.
  xdotool({"mousemove", QString::number(int(bottom.center().x())), QString::number(int(bottom.center().y()))});
  xdotool({"click", "1"});
  EXPECT_TRUE(testing::spinUntil([&] { return !pageView->popupOpen(); }, 20000));
  EXPECT_TRUE(showsColour(Qt::red));
  // The page's own window.close() closes a pop-up too.
  seconds(3);
  js(QStringLiteral("window.open('/popup.html'); 1"));
  ASSERT_TRUE(testing::spinUntil([&] { return pageView->popupOpen(); }, 20000));
  ASSERT_TRUE(documentLoaded(pageView->childView(), QStringLiteral("popup")));
  js(QStringLiteral("window.close(); 1"), pageView->childView());
  EXPECT_TRUE(testing::spinUntil([&] { return !pageView->popupOpen(); }, 20000));
}

// Fifty pop-ups, a third closing themselves once loaded, a third closed by the player and a
// third taking the next request in, some a request of their own, with bursts of requests that
// the component refuses: every pop-up is a view of its own, opened into once, which goes when its
// page has closed; a refused request makes no view; the page goes on running.
TEST_F(WebView, FiftyPopupsEachGetAViewOfTheirOwnThatGoesWithThem) {
  page("opener.html", "<html><body style='margin:0;background:#ff0000'></body></html>");
  constexpr int kPopups = 50;
  for (int i = 0; i < kPopups; ++i) {
    const std::string script = "document.title = 'p" + std::to_string(i) + "';";
    page("p" + std::to_string(i) + ".html",
         "<html><body style='margin:0;background:#00ff00' onload=\"" + script + "\">pop-up</body></html>");
  }
  auto& m = show(content(peer().url(peer().main, "/opener.html")));
  ASSERT_TRUE(loadedFrom(peer().url(peer().main, "/opener.html")));
  TouchWebView* pageView = m.webView();
  auto views = [&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return m.findChildren<TouchWebView*>(Qt::FindDirectChildrenOnly).size();
  };
  // Every pop-up view shown, in order.
  std::vector<QPointer<MultiWebView>> children;
  const QMetaObject::Connection shown = QObject::connect(pageView, &MultiWebView::popupChanged, [&] {
    MultiWebView* c = pageView->childView();
    if (c && (children.empty() || children.back().data() != c)) children.emplace_back(c);
  });
  // The page outlives this test's body, which an assertion may leave early.
  const std::unique_ptr<void, std::function<void(void*)>> disconnect(&children,
                                                                     [shown](void*) { QObject::disconnect(shown); });
  for (int i = 0; i < kPopups; ++i) {
    SCOPED_TRACE(i);
    const std::size_t before = children.size();
    const bool wasOpen = pageView->popupOpen();
    seconds(3);
    js(QStringLiteral("for (var k = 0; k < 4; ++k) window.open('/p%1.html'); 1").arg(i));
    if (wasOpen) {
      ASSERT_TRUE(documentLoaded(pageView->childView(), QStringLiteral("p%1").arg(i)));
      EXPECT_EQ(children.size(), before) << "the open pop-up takes the request";
    } else {
      ASSERT_TRUE(testing::spinUntil([&] { return children.size() == before + 1; }, kDocumentWait));
    }
    EXPECT_LE(views(), 2u);
    ASSERT_TRUE(documentLoaded(children.back(), QStringLiteral("p%1").arg(i)));
    if (i % 3 == 0) {
      children.back()->evaluate(QStringLiteral("window.close()"));  // no answer to wait for: it goes
      ASSERT_TRUE(testing::spinUntil([&] { return !pageView->popupOpen(); }, kDocumentWait));
    } else {
      if (i % 6 == 1) {
        // A request of the pop-up itself loads in it.
        seconds(3);
        js(QStringLiteral("window.open('/p%1.html#again'); 1").arg(i), children.back());
        ASSERT_TRUE(testing::spinUntil([&] { return children.back()->url().fragment() == QLatin1String("again"); },
                                       kDocumentWait));
        EXPECT_EQ(pageView->childView(), children.back().data());
      }
      if (i % 3 == 2) pageView->closeChildView();
    }
  }
  EXPECT_EQ(children.size(), std::size_t(2 * kPopups / 3 + 1));
  pageView->closeChildView();
  // Every pop-up has gone, with its page; only the page itself is left.
  EXPECT_TRUE(testing::spinUntil(
      [&] {
        return views() == 1 && std::all_of(children.begin(), children.end(), [](const auto& p) { return p.isNull(); });
      },
      20000));
  EXPECT_EQ(js(QStringLiteral("document.readyState")).toString(), QLatin1String("complete"));
  EXPECT_TRUE(showsColour(Qt::red));
  EXPECT_FALSE(m.hasError());
}

TEST_F(WebView, PopupAndDialogLoopsLeaveTheSlidePlaying) {
  page("loop.html", "<html><body style='margin:0;background:#ff0000'><script>"
                    "window.opened = 0;"
                    "setInterval(function () { if (window.open('about:blank')) window.opened++; alert('hi'); }, 20);"
                    "</script></body></html>");
  auto& m = show(content(peer().url(peer().main, "/loop.html")));
  ASSERT_TRUE(loadedFrom(peer().url(peer().main, "/loop.html")));
  testing::spinUntil([] { return false; }, 1500);
  // The clock stands still here: one pop-up, and the page goes on running.
  EXPECT_TRUE(m.webView()->popupOpen());
  int popups = 0;
  for (QQuickItem* child : m.webView()->childItems())
    if (qobject_cast<MultiWebView*>(child)) ++popups;
  EXPECT_EQ(popups, 1);
  EXPECT_GT(js(QStringLiteral("window.opened")).toInt(), 1);
  EXPECT_TRUE(showsColour(Qt::red, {10, 10}));
  EXPECT_FALSE(m.hasError());
}

TEST_F(WebView, RefusedSchemesKeepThePage) {
  page("links.html", "<html><body style='margin:0;background:#ff0000'></body></html>");
  show(content(peer().url(peer().main, "/links.html")));
  const std::string here = peer().url(peer().main, "/links.html");
  ASSERT_TRUE(loadedFrom(here));
  for (const char* target :
       {"tel:+4912345", "mailto:a@example.com", "file:///etc/hostname", "http://127.0.0.1:8005/"}) {
    js(QStringLiteral("location.href = '%1'; 1").arg(QLatin1String(target)));
    testing::spinUntil([] { return false; }, 700);
    EXPECT_EQ(models_.back()->webView()->url().toString().toStdString(), here) << target;
  }
  // Nor does a request of the page reach the player's own API, by any name or address of this
  // machine: the page's profile refuses it before it is made.
  std::vector<std::string> targets = {
      "http://127.0.0.1:8005/",  "http://localhost:8005/",
      "http://[::1]:8005/",      "http://[::ffff:127.0.0.1]:8005/",
      "http://0x7f000001:8005/", "http://127.0.0.2:8005/",
      "http://0.0.0.0:8005/",    "http://" + QHostInfo::localHostName().toStdString() + ":8005/"};
  for (const QHostAddress& a : QNetworkInterface::allAddresses())
    if (!a.isLoopback() && a.protocol() == QAbstractSocket::IPv4Protocol)
      targets.push_back("http://" + a.toString().toStdString() + ":8005/");
  testing::LogLines log;
  for (const std::string& target : targets) {
    const int before = log.count("page request refused: http://");
    EXPECT_EQ(js(QStringLiteral("(function(){ var x = new XMLHttpRequest(); try { x.open('GET', '%1', false); "
                                "x.send(); return 'reached'; } catch (e) { return 'refused'; } })()")
                     .arg(QString::fromStdString(target)))
                  .toString(),
              QLatin1String("refused"))
        << target;
    EXPECT_TRUE(testing::spinUntil([&] { return log.count("page request refused: http://") > before; }, 10000))
        << target << " was not refused by the page's profile";
  }
}

TEST_F(WebView, DragsScrollAPlainPageAndReachMovableElements) {
  page("long.html", kLongPage);
  show(content(peer().url(peer().main, "/long.html")));
  ASSERT_TRUE(loadedFrom(peer().url(peer().main, "/long.html")));
  EXPECT_TRUE(showsColour(Qt::green, {400, 100}));
  EXPECT_EQ(scrollY(), 0);
  // 3 pixels do nothing.
  drag({500, 400}, {500, 397}, 1);
  testing::spinUntil([] { return false; }, 500);
  EXPECT_EQ(scrollY(), 0);
  // Upwards by 200: the content follows the finger.
  drag({500, 400}, {500, 200}, 5);
  EXPECT_TRUE(testing::spinUntil([&] { return scrollY() >= 150; }, 20000)) << scrollY();
  EXPECT_LE(scrollY(), 260);
  const int scrolled = scrollY();
  // On the movable element the drag goes to the page, which scrolls no further.
  js(QStringLiteral("window.scrollTo(0, 0); 1"));
  testing::spinUntil([&] { return scrollY() == 0; }, 5000);
  drag({100, 150}, {100, 60}, 5);
  EXPECT_TRUE(testing::spinUntil([&] { return js(QStringLiteral("window.knobMoves")).toInt() > 0; }, 20000));
  EXPECT_EQ(scrollY(), 0);
  EXPECT_GT(scrolled, 0);
}

// Over a page the pointer is the player's arrow, also where the page sets a cursor of its own;
// a real scroll wheel passes to the page, and says so in the log.
TEST_F(WebView, ThePlayersCursorOverPagesAndTheWheelToThePage) {
  page("cross.html", "<html><body style='margin:0;background:#ff0000;cursor:crosshair'>"
                     "<div style='height:6000px'></div></body></html>");
  show(content(peer().url(peer().main, "/cross.html")));
  ASSERT_TRUE(loadedFrom(peer().url(peer().main, "/cross.html")));
  EXPECT_TRUE(showsColour(Qt::red));
  testing::LogLines log;
  for (int x : {400, 500, 600}) xdotool({"mousemove", QString::number(x), "300"});
  // The page's cursor reaches the engine's view a moment after the pointer moved over it.
  testing::spinUntil([] { return false; }, 1500);
  xdotool({"mousemove", "510", "310"});
  EXPECT_EQ(window_->cursor().shape(), Qt::ArrowCursor);
  xdotool({"click", "5"});
  EXPECT_TRUE(testing::spinUntil([&] { return scrollY() > 0; }, 20000));
  EXPECT_GE(log.count("debug Sending scroll wheel..."), 1) << log.text();
}

TEST_F(WebView, ForcedClicksNeverAskThePage) {
  settings::Storage<bool> forceClick(settings::kForceClickKey, false);
  forceClick.set(true);
  page("long.html", kLongPage);
  show(content(peer().url(peer().main, "/long.html")));
  ASSERT_TRUE(loadedFrom(peer().url(peer().main, "/long.html")));
  drag({500, 400}, {500, 200}, 5);
  testing::spinUntil([] { return false; }, 1000);
  EXPECT_EQ(scrollY(), 0);
  EXPECT_FALSE(models_.back()->webView()->waitingForPage());
  forceClick.remove();
}

// The engine's processes started for this test program: its zygote and the renderers it forked
// (which keep the zygote's command line).
std::vector<pid_t> descendantRenderers() {
  std::map<pid_t, pid_t> parents;
  std::map<pid_t, std::string> commands;
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool ok = false;
    const pid_t pid = entry.toInt(&ok);
    if (!ok) continue;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    if (fields.size() > 1) parents[pid] = fields[1].toInt();
    QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (cmd.open(QIODevice::ReadOnly)) commands[pid] = cmd.readAll().replace('\0', ' ').toStdString();
  }
  std::vector<pid_t> found;
  const pid_t self = static_cast<pid_t>(QCoreApplication::applicationPid());
  for (const auto& [pid, command] : commands) {
    if (command.find("QtWebEngineProcess") == std::string::npos) continue;
    for (pid_t p = pid; p > 1 && parents.count(p); p = parents[p]) {
      if (parents[p] == self) {
        found.push_back(pid);
        break;
      }
    }
  }
  return found;
}

// The page's renderer stopped: a touch waits at most the answer time, later touches still work.
TEST_F(WebView, AStoppedRendererDoesNotFreezeTouches) {
  page("long.html", kLongPage);
  auto& m = show(content(peer().url(peer().main, "/long.html")));
  ASSERT_TRUE(loadedFrom(peer().url(peer().main, "/long.html")));
  const std::vector<pid_t> renderers = descendantRenderers();
  ASSERT_FALSE(renderers.empty());
  for (pid_t p : renderers) ::kill(p, SIGSTOP);
  TouchWebView* view = m.webView();
  m.touchDown(500, 400);
  m.touchMoved(500, 300);
  m.touchUp(500, 300);
  EXPECT_TRUE(view->waitingForPage());
  EXPECT_TRUE(testing::spinUntil([&] { return !view->waitingForPage(); }, 20000));
  m.touchDown(500, 400);
  EXPECT_TRUE(testing::spinUntil([&] { return !view->waitingForPage(); }, 20000));
  m.touchUp(500, 400);
  for (pid_t p : renderers) ::kill(p, SIGCONT);
  EXPECT_EQ(js(QStringLiteral("1 + 1")).toInt(), 2);
}

TEST_F(WebView, FailedLoadsAreReported) {
  Reports reports;
  page("ok.html", "<html><body>ok</body></html>");
  // An answer that never comes: the load time-out.
  auto& hang = show(content(peer().url(peer().main, "/hang")));
  testing::spinUntil([] { return false; }, 1000);
  seconds(61);
  EXPECT_TRUE(reports.has("Website has failed to load: The request timed out. (code:-7)"));
  EXPECT_TRUE(hang.hasError());
  // 404: a notice, the page shown.
  auto& missing = show(content(peer().url(peer().main, "/missing")));
  EXPECT_TRUE(showsColour(Qt::blue));
  EXPECT_TRUE(
      reports.arrives("Website responded with statuscode 404 while loading " + peer().url(peer().main, "/missing")));
  EXPECT_FALSE(missing.hasError());
  // A certificate nobody vouches for: a failed load, never accepted.
  auto& tls = show(content(peer().url(peer().tls, "/ok.html", "https")));
  EXPECT_TRUE(testing::spinUntil([&] { return tls.hasError(); }, kLoadWait));
  EXPECT_TRUE(reports.has("Website has failed to load: "));
  // A pop-up shares its page's delegate: its failed load fails the component too.
  page("opener.html", "<html><body style='margin:0;background:#ff0000'></body></html>");
  auto& opener = show(content(peer().url(peer().main, "/opener.html")));
  ASSERT_TRUE(loadedFrom(peer().url(peer().main, "/opener.html")));
  EXPECT_FALSE(opener.hasError());
  js(QString::fromStdString("window.open('" + peer().url(peer().tls, "/ok.html", "https") + "'); 1"));
  ASSERT_TRUE(testing::spinUntil([&] { return opener.webView()->popupOpen(); }, 20000));
  EXPECT_TRUE(testing::spinUntil([&] { return opener.hasError(); }, kDocumentWait));
  for (const auto& e : peer().log()) EXPECT_NE(e.toObject().value("server").toString(), QLatin1String("tls"));
}

// A site that sends its visitors on (here from the bare name to www, both *.test names of
// 127.0.0.1 for the engine) speaks from where the first load ends: its messages are heard and
// its login form filled in there; a redirect to another site gets neither.
TEST_F(WebView, TheSiteSpeaksFromWhereItsFirstRedirectsEnd) {
  page("talk.html", "<html><body style='margin:0;background:#ff0000'>"
                    "<script>window.webkit.messageHandlers.tarvish.postMessage('flingo#image#http://a/b.png##');"
                    "</script></body></html>");
  page("login.html", "<html><body><form method='get' action='/talk.html'><input type='text' name='user'>"
                     "<input type='password' name='pw'></form></body></html>");
  testing::RedirectingHttpServer server(QString::fromStdString(pages_.string()));
  ASSERT_GT(server.port(), 0);
  const auto at = [&](const std::string& host, const std::string& path) {
    return "http://" + host + ":" + std::to_string(server.port()) + "/" + path;
  };
  const auto through = [&](const std::string& to) {
    return at("site.test", "redirect?to=" + QUrl::toPercentEncoding(QString::fromStdString(to)).toStdString());
  };
  testing::LogLines log;

  show(content(through(at("www.site.test", "talk.html"))));
  ASSERT_TRUE(loadedFrom(at("www.site.test", "talk.html")));
  EXPECT_GE(log.count("info Redirect?"), 1) << log.text();
  EXPECT_TRUE(testing::spinUntil([&] { return !flingo_->calls.empty(); }, 20000)) << log.text();
  EXPECT_EQ(flingo_->calls, (std::vector<std::string>{"send {\"url\":\"http://a/b.png\"}"}));

  flingo_->calls.clear();
  show(content(through(at("other.test", "talk.html"))));
  ASSERT_TRUE(loadedFrom(at("other.test", "talk.html")));
  EXPECT_TRUE(testing::spinUntil(
      [&] { return log.count("message of http://other.test:" + std::to_string(server.port()) + " dropped") > 0; },
      20000));
  EXPECT_TRUE(flingo_->calls.empty());

  auto c = content(through(at("www.site.test", "login.html")));
  c->data->setUsername("ann");
  c->data->setPassword("it's secret");
  show(c);
  EXPECT_TRUE(loadedFrom(at("www.site.test", "talk.html?user=ann&pw=it%27s+secret")));
}

TEST_F(WebView, CredentialsReachOnlyTheConfiguredOrigin) {
  auto c = content(peer().url(peer().main, "/basic/"));
  c->data->setUsername("ann");
  c->data->setPassword("it's secret");
  show(c);
  EXPECT_TRUE(showsColour(Qt::green));
  // A redirect to another site is asked again there, and not answered.
  auto r = content(peer().url(peer().main, "/redirect"));
  r->data->setUsername("ann");
  r->data->setPassword("it's secret");
  show(r);
  EXPECT_TRUE(loadedFrom("http://localhost:" + std::to_string(peer().second) + "/basic/"));
  bool mainGotThem = false;
  for (const auto& e : peer().log()) {
    const QJsonObject o = e.toObject();
    if (o.value("server") == QLatin1String("second")) {
      EXPECT_EQ(o.value("authorization").toString(), QString());
    }
    if (o.value("server") == QLatin1String("main") && !o.value("authorization").toString().isEmpty())
      mainGotThem = true;
  }
  EXPECT_TRUE(mainGotThem);
}

TEST_F(WebView, LoginFormsOfTheConfiguredSiteAreFilledAndPosted) {
  const std::string form = "<form method='post' action='/login'><input type='text' name='user'>"
                           "<input type='password' name='pw'><input type='submit'></form>";
  page("frame-login.html", "<html><body>" + form + "</body></html>");
  page("login.html", "<html><body style='margin:0;background:#ff0000'>" + form + "<iframe src='http://127.0.0.1:" +
                         std::to_string(peer().second) + "/frame-login.html'></iframe></body></html>");
  page("pw-only.html",
       "<html><body><form method='post' action='/pin'><input type='password' name='pin'></form></body></html>");
  auto c = content(peer().url(peer().main, "/login.html"));
  c->data->setUsername("ann");
  c->data->setPassword("it's secret");
  show(c);
  EXPECT_TRUE(showsColour(Qt::yellow));
  auto p = content(peer().url(peer().main, "/pw-only.html"));
  p->data->setUsername("ann");
  p->data->setPassword("it's secret");
  show(p);
  EXPECT_TRUE(showsColour(Qt::yellow));
  testing::spinUntil([] { return false; }, 1000);
  int posts = 0;
  for (const auto& e : peer().log()) {
    const QJsonObject o = e.toObject();
    if (o.value("method") != QLatin1String("POST")) continue;
    ++posts;
    EXPECT_EQ(o.value("server").toString(), QLatin1String("main"));
    if (o.value("path") == QLatin1String("/login")) {
      EXPECT_EQ(o.value("body").toString(), QLatin1String("user=ann&pw=it%27s+secret"));
    }
    if (o.value("path") == QLatin1String("/pin")) {
      EXPECT_EQ(o.value("body").toString(), QLatin1String("pin=it%27s+secret"));
    }
  }
  EXPECT_EQ(posts, 2);
}

TEST_F(WebView, PrintingThePageIsHandedToThePrinterOnceAMinute) {
  Reports reports;
  auto printer = std::make_shared<RecordingPrinter>();
  services().pagePrinter = printer;
  page("print.html", "<html><body style='margin:0;background:#ff0000'>print me</body></html>");
  show(content(peer().url(peer().main, "/print.html")));
  ASSERT_TRUE(loadedFrom(peer().url(peer().main, "/print.html")));
  // The override comes with the document's end, which may follow its readiness a little.
  EXPECT_TRUE(testing::spinUntil(
      [&] {
        return js(QStringLiteral("window.print.toString()"))
            .toString()
            .contains(QLatin1String("messageHandlers.print"));
      },
      20000));
  js(QStringLiteral("window.print(); 1"));
  ASSERT_TRUE(testing::spinUntil([&] { return !printer->printed.empty(); }, 30000));
  EXPECT_EQ(printer->printed, (std::vector<std::string>{"%PDF web-name"}));
  // A second print within the minute is refused; after it, the next one prints.
  js(QStringLiteral("window.print(); 1"));
  testing::spinUntil([] { return false; }, 2000);
  EXPECT_EQ(printer->printed.size(), 1u);
  seconds(61);
  printer->hasPrinter = false;
  js(QStringLiteral("window.print(); 1"));
  EXPECT_TRUE(
      testing::spinUntil([&] { return reports.has("trying to print but no default printer configured"); }, 20000));
  EXPECT_EQ(printer->printed.size(), 1u);
  // The page's own call may post any body, not only a text.
  seconds(61);
  printer->hasPrinter = true;
  js(QStringLiteral("window.webkit.messageHandlers.print.postMessage({copies: 2}); 1"));
  EXPECT_TRUE(testing::spinUntil([&] { return printer->printed.size() == 2; }, 30000));
}

// A CUPS scheduler of its own for a test, on a socket in a private folder: a printer with the
// cups-pdf driver's description whose device is a file, so printing reaches no real printer and
// no home folder. The player's lp and lpstat find it through CUPS_SERVER.
class PrivateCups {
 public:
  explicit PrivateCups(bool withPrinter) {
    const auto root = dir_.path();
    for (const char* sub : {"spool", "cache", "state", "log", "out", "tmp"})
      std::filesystem::create_directories(root / sub);
    // The filters run as lp: they write their temporary files and the device file there.
    std::filesystem::permissions(root / "tmp", std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
    std::filesystem::permissions(root / "out", std::filesystem::perms::all);
    socket_ = (root / "cups.sock").string();
    std::ofstream(root / "cupsd.conf")
        << "Listen " << socket_ << "\nLogLevel warn\nWebInterface No\n"
        << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
        << "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
        << "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
    std::ofstream(root / "cups-files.conf")
        << "FileDevice Yes\nServerRoot " << root.string() << "\nRequestRoot " << (root / "spool").string()
        << "\nCacheDir " << (root / "cache").string() << "\nStateDir " << (root / "state").string() << "\nTempDir "
        << (root / "tmp").string() << "\nErrorLog " << (root / "log/error_log").string() << "\nAccessLog "
        << (root / "log/access_log").string() << "\nPageLog " << (root / "log/page_log").string() << "\n";
    cupsd_.start(QStringLiteral("/usr/sbin/cupsd"),
                 {"-f", "-c", QString::fromStdString((root / "cupsd.conf").string()), "-s",
                  QString::fromStdString((root / "cups-files.conf").string())});
    testing::spinUntil([&] { return std::filesystem::exists(socket_); }, 30000);
    qputenv("CUPS_SERVER", socket_.c_str());
    if (withPrinter) {
      run("/usr/sbin/lpadmin", {"-p", "Page", "-v", QString::fromStdString("file://" + printed().string()), "-E", "-P",
                                "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"});
      run("/usr/sbin/lpadmin", {"-d", "Page"});
    }
  }
  ~PrivateCups() {
    qunsetenv("CUPS_SERVER");
    cupsd_.terminate();
    if (!cupsd_.waitForFinished(10000)) cupsd_.kill();
    cupsd_.waitForFinished(5000);
  }
  std::filesystem::path printed() const { return dir_.path() / "out" / "printed"; }
  std::string printedHead() const {
    std::ifstream in(printed(), std::ios::binary);
    std::string head(4, '\0');
    in.read(head.data(), 4);
    return in ? head : std::string();
  }

 private:
  static void run(const char* program, const QStringList& args) {
    QProcess p;
    p.start(QString::fromLatin1(program), args);
    p.waitForFinished(30000);
  }
  testing::TempDir dir_;
  std::string socket_;
  QProcess cupsd_;
};

TEST_F(WebView, PagesPrintOnTheDefaultCupsPrinter) {
  Reports reports;
  page("print.html", "<html><body style='margin:0;background:#ff0000'>print me</body></html>");
  {
    PrivateCups cups(true);
    show(content(peer().url(peer().main, "/print.html")));
    ASSERT_TRUE(loadedFrom(peer().url(peer().main, "/print.html")));
    ASSERT_TRUE(testing::spinUntil(
        [&] {
          return js(QStringLiteral("window.print.toString()"))
              .toString()
              .contains(QLatin1String("messageHandlers.print"));
        },
        20000));
    js(QStringLiteral("window.print(); 1"));
    // The driver's filters turn the page's PDF into PostScript for the device.
    EXPECT_TRUE(testing::spinUntil([&] { return cups.printedHead() == "%!PS"; }, 60000)) << cups.printedHead();
  }
  {
    PrivateCups cups(false);
    seconds(61);
    js(QStringLiteral("window.print(); 1"));
    EXPECT_TRUE(
        testing::spinUntil([&] { return reports.has("trying to print but no default printer configured"); }, 30000));
  }
}

// The menu bar over a page, clicked with the real pointer: back to the page before, the picture
// and the address handed to the selected screen, close blanks the page and stops the component
// over its out-transition. Wide enough, its boxes carry their words.
TEST_F(WebView, TheMenuBarGoesBackHandsOverAndCloses) {
  page("first.html", "<html><body style='margin:0;background:#ff0000'></body></html>");
  page("second.html", "<html><body style='margin:0;background:#0000ff'></body></html>");
  auto c = content(peer().url(peer().main, "/first.html"));
  c->data->menubar = true;
  c->params->closable = true;
  c->editTransition().out.duration = 1.5f;
  c->editTransition().out.type = animationType::fade;
  auto& m = show(c);
  ASSERT_TRUE(loadedFrom(peer().url(peer().main, "/first.html")));
  // As a viewer's own step (a page's step without a gesture leaves no way back).
  m.webView()->load(QUrl(QString::fromStdString(peer().url(peer().main, "/second.html"))));
  ASSERT_TRUE(loadedFrom(peer().url(peer().main, "/second.html")));

  auto button = [&](const char* name) { return item_->findChild<QQuickItem*>(QString::fromLatin1(name)); };
  auto click = [&](const char* name) {
    QQuickItem* b = button(name);
    ASSERT_NE(b, nullptr) << name;
    const QPointF centre = b->mapToScene(QPointF(b->width() / 2, b->height() / 2));
    const QPoint at = window_->mapToGlobal(centre.toPoint());
    xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
    xdotool({"click", "1"});
  };
  // 960 x 29.7: 29.7 x 3.5 = 104 is below 192, so the boxes are wide with their words.
  QQuickItem* bar = item_->findChild<QQuickItem*>(QStringLiteral("webMenuBar"));
  ASSERT_NE(bar, nullptr);
  EXPECT_NEAR(bar->height(), kHeight * 0.055, 0.01);
  ASSERT_NE(button("webMenuBack"), nullptr);
  EXPECT_NEAR(button("webMenuBack")->width(), bar->height() * 3.5, 0.01);
  EXPECT_NEAR(button("webMenuClose")->width(), bar->height() * 0.8, 0.01);
  EXPECT_TRUE(button("webMenuScreenshot")->isVisible());
  EXPECT_TRUE(button("webMenuClose")->isVisible());
  const QFontMetrics glyphs{QFont(QStringLiteral("Tarvish"))};
  for (char32_t code : {U'\uE116', U'\uE514', U'\uE610', U'\uE161', U'\uE226'})
    EXPECT_TRUE(glyphs.inFontUcs4(code)) << std::hex << static_cast<unsigned>(code);

  click("webMenuBack");
  EXPECT_TRUE(loadedFrom(peer().url(peer().main, "/first.html")));
  EXPECT_TRUE(showsColour(Qt::red));

  click("webMenuScreenshot");
  EXPECT_TRUE(testing::spinUntil([&] { return flingo_->calls.size() == 1; }, 20000));
  click("webMenuUrl");
  EXPECT_TRUE(testing::spinUntil([&] { return flingo_->calls.size() == 2; }, 20000));
  EXPECT_EQ(flingo_->calls, (std::vector<std::string>{"image", "website " + peer().url(peer().main, "/first.html")}));

  // The bar follows the player's selected screen: one without an address hides both hand-over
  // buttons, one with an address and none at all show them.
  SelectedFlingoScreen& selected = services().selectedFlingoScreen();
  selected.setScreen(std::string());
  EXPECT_TRUE(testing::spinUntil([&] { return !button("webMenuScreenshot")->isVisible(); }, 20000));
  EXPECT_FALSE(button("webMenuUrl")->isVisible());
  selected.setScreen("10.1.0.7");
  EXPECT_TRUE(testing::spinUntil([&] { return button("webMenuUrl")->isVisible(); }, 20000));
  EXPECT_TRUE(button("webMenuScreenshot")->isVisible());
  selected.setScreen(std::string());
  ASSERT_TRUE(testing::spinUntil([&] { return !button("webMenuUrl")->isVisible(); }, 20000));
  selected.setScreen(std::nullopt);
  EXPECT_TRUE(testing::spinUntil([&] { return button("webMenuUrl")->isVisible(); }, 20000));

  click("webMenuClose");
  EXPECT_TRUE(testing::spinUntil([&] { return !m.isVisible(); }, 20000));
  EXPECT_DOUBLE_EQ(m.fadeDuration(), 1.5);
  // The page is blank: the empty document in place of the site.
  EXPECT_TRUE(testing::spinUntil(
      [&] {
        return m.webView()->url().scheme() == QLatin1String("data") &&
               js(QStringLiteral("document.body.childElementCount + document.body.textContent.length")).toInt() == 0;
      },
      20000));

  // Without the closable flag and too narrow for words: glyphs alone, no close button.
  auto narrow = content(peer().url(peer().main, "/first.html"));
  narrow->data->menubar = true;
  show(narrow);
  item_->setSize(QSizeF(kWidth / 4.0, kHeight));
  bar = item_->findChild<QQuickItem*>(QStringLiteral("webMenuBar"));
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(button("webMenuClose"), nullptr);
  EXPECT_FALSE(button("webMenuClose")->isVisible());
  EXPECT_NEAR(button("webMenuBack")->width(), bar->height() * 0.8, 0.01);
}

}  // namespace
}  // namespace oblanto
