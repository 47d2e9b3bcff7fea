#pragma once

// The shared state of the hand-over between players on a controller: the peer screens it found
// and the one it selected (with the connection to it), that screen's containers, the items it
// handed over and steers from its remote, the remote's drawing choices and the transition sound;
// and the calls to peers that hand content over and steer it. One for the player's life. All of
// its state lives on the main thread: the network calls complete there too.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/model/media_type_enum.h"
#include "core/network_access_rule.h"
#include "groups/drawing/model/drawing_vars.h"
#include "groups/drawing/model/flingo_requests.h"
#include "groups/flingoed_component.h"
#include "groups/model/flingo_screen_list.h"

class QNetworkAccessManager;
class QNetworkReply;
class QSoundEffect;

namespace oblanto {

class FlingoConnection;

class FlingoHub final : public QObject, public DrawingHub {
  Q_OBJECT
  Q_PROPERTY(QList<QObject*> flingoedComponents READ flingoedComponentObjects NOTIFY flingoedComponentsChanged)
  Q_PROPERTY(
      QList<QObject*> flingoedLineComponents READ flingoedLineComponentObjects NOTIFY flingoedLineComponentsChanged)
  Q_PROPERTY(
      QObject* selectedFlingo READ selectedFlingoObject WRITE setSelectedFlingoObject NOTIFY selectedFlingoChanged)
  Q_PROPERTY(
      bool enableFlingoRemote READ enableFlingoRemote WRITE setEnableFlingoRemote NOTIFY enableFlingoRemoteChanged)
  Q_PROPERTY(bool flingoSettingsEnabled READ flingoSettingsEnabled WRITE setFlingoSettingsEnabled NOTIFY
                 flingoSettingsEnabledChanged)
  Q_PROPERTY(bool blurEnabled READ blurEnabled WRITE setBlurEnabled NOTIFY blurEnabledChanged)
  Q_PROPERTY(QString background READ backgroundWord NOTIFY backgroundChanged)
  // [{"id": ..., "name": ...}] sorted by name.
  Q_PROPERTY(QVariantList flingoContainer READ flingoContainerList NOTIFY flingoContainerChanged)
  Q_PROPERTY(QString selectedFlingoContainer READ selectedFlingoContainerText WRITE setSelectedFlingoContainerText
                 NOTIFY selectedFlingoContainerChanged)
  Q_PROPERTY(bool connectionReady READ connectionReady NOTIFY connectionReadyChanged)

 public:
  struct Options {
    std::string ownSerial;
    // The sounds of the resources: the transition sound and the folder "FlingoAudio" in it.
    std::optional<std::filesystem::path> soundFolder;
    // Where peers' local APIs listen. On the player's own port a peer on this machine would be
    // this player itself, and is refused.
    int peerPort = kPlayerApiPort;
  };
  // What a peer's API made of one call.
  struct PeerAnswer {
    bool ok = false;        // a whole 2xx answer
    bool answered = false;  // an HTTP status came
    int status = 0;
    std::string failure;  // why no status came
    QByteArray body;      // of an answer that is ok
    std::string statusText() const;
  };
  explicit FlingoHub(Options options, QObject* parent = nullptr);
  ~FlingoHub() override;

  // --- Screens and the selection.
  // A resolved service from the browser.
  void setScreen(const std::map<std::string, std::string>& txt, const ServiceEndpoint& endpoint);
  void removeScreens(const std::string& serial);
  // Browsing ended: no screen is known any more.
  void clearScreens();
  const std::vector<ScreenModel>& flingoScreens() const { return screens_.screens(); }
  int screenCount() const { return static_cast<int>(screens_.screens().size()); }

  const std::optional<ScreenModel>& selectedFlingoScreen() const { return selected_; }
  // Cancels the old screen's connection, stores the selection's ip in "selectedFlingoScreen"
  // (empty for none), then connects to the new screen and asks it for its containers.
  void setSelectedFlingoScreen(std::optional<ScreenModel> screen);
  // The connection to the selected screen is open.
  bool connectionReady() const;

  // --- Containers of the selected screen.
  const std::vector<ContainerModel>& flingoContainer() const { return containers_; }
  const std::string& selectedFlingoContainer() const { return selectedContainer_; }
  void setSelectedFlingoContainer(const std::string& id);
  // Keeps the chosen container only while the list still holds it.
  void setContainers(std::vector<ContainerModel> containers);
  void resetContainers();

  // --- Items handed over. The hub owns them; a removed one is deleted later.
  const QList<FlingoedComponent*>& flingoedComponents() const { return components_; }
  const QList<FlingoedComponent*>& flingoedLineComponents() const { return lines_; }
  FlingoedComponent* selectedFlingo() const { return selectedFlingo_.data(); }
  void setSelectedFlingo(FlingoedComponent* item);
  // Appends; the item becomes the selection unless drawing is on.
  void appendFlingoedComponent(FlingoedComponent* item);
  void appendFlingoedLineComponent(FlingoedComponent* item);
  // Selects the item and moves it to the end of its kind's list (the lines for a line, else the
  // other items), where it is drawn over the rest; entries of the same id leave that list.
  Q_INVOKABLE void bringToFront(oblanto::FlingoedComponent* item);
  // Removes the item itself (not others of its id); the newest line, else the newest item, is
  // selected.
  Q_INVOKABLE void removeFlingoedComponent(oblanto::FlingoedComponent* item);
  // Empties both lists and clears the selected peer.
  Q_INVOKABLE void clearAll();

  // --- The remote.
  bool enableFlingoRemote() const { return enableFlingoRemote_; }
  // Switching it off brings the touchpad back to "flingoTouchpadMinimized"'s layout.
  void setEnableFlingoRemote(bool on);
  bool flingoSettingsEnabled() const { return flingoSettingsEnabled_; }
  void setFlingoSettingsEnabled(bool on);
  bool blurEnabled() const { return blurEnabled_; }
  void setBlurEnabled(bool on);
  FlingoBackgrounds background() const { return background_; }
  DrawingVars& drawingVars() { return *drawingVars_; }

  // --- Hand-over (the role "controller" only).
  // The peer address of a region: the stored selection, else the region's setting.
  std::string ipForRegion(ScreenRegion region) const;
  // Completes the object and sends it: an unfinished one over the open connection, the rest as
  // POST /flingo, whose answer is handled. `done` runs when it is sent or has failed.
  void send(FlingoType type, nlohmann::json object, ScreenRegion region, bool finished,
            std::function<void(bool ok)> done = {});
  // A media file of a content group, by reference: the peer fetches it from this player.
  void flingo(const std::string& cg, const std::string& media, MediaTypeEnum type, ScreenRegion region);
  // A web page (http or https only), with its picture when given.
  void flingoWebsite(const std::string& url, const std::optional<std::string>& data);
  void flingoImage(const std::string& data);
  void flingoVideo(const std::string& data);
  // A drawn line on a canvas of that size.
  void flingoLine(const Line& line, double canvasWidth, double canvasHeight, bool finished);
  // Asks a peer (the top region's without an address) to clear what it was handed; a clear that
  // worked empties both item lists. `done` runs once it is answered or failed (or at once when
  // nothing is sent).
  void clearFlingo(const std::optional<std::string>& ip, bool force, std::function<void()> done = {});
  // Every listed screen shows its position in the list, from 1.
  Q_INVOKABLE void activateIdentification();
  // The selected screen's containers, or none without a selection; a failed call empties the list
  // and the chosen container.
  Q_INVOKABLE void getContainer();
  // A peer's answer to a hand-over, over HTTP or the connection.
  void handleResponse(const std::string& data);
  // Stops every handed-over line, one after another.
  Q_INVOKABLE void stopFlingoedLines();

  // --- Steering the peer of the top region.
  // One control of an item: over the open connection to that peer, else POST /control. `done`
  // runs when it is sent or has failed.
  void sendControl(const std::string& id, const std::string& task, const std::optional<nlohmann::json>& param,
                   std::function<void(bool ok)> done = {});
  Q_INVOKABLE void sendControl(const QString& id, const QString& task, const QVariant& param = QVariant());
  // The item's position, then (once that is sent) its mirror with the same "w" and "h".
  Q_INVOKABLE void sendPositionAndMirror(oblanto::FlingoedComponent* item);
  void sendPositionAndMirror(const FlingoComponentsModel& item, std::function<void()> done);
  // The backdrop behind handed-over content.
  void setBackground(FlingoBackgrounds background) override;
  Q_INVOKABLE void setBackground(const QString& word);
  // Content straight to a discovered screen at `ip`; data wins over url.
  void simpleFlingo(const std::string& ip, FlingoType type, const std::optional<std::string>& url,
                    const std::optional<std::string>& data);
  // The peer's screen as JPEG bytes; none on any failure.
  void getScreenShot(std::function<void(std::optional<QByteArray>)> done);
  // The same, answered by screenShotReceived (empty bytes for none).
  Q_INVOKABLE void getScreenShot();

  // With "flingoSoundActive" on: the transition sound (`transition`) or one of "FlingoAudio" at
  // random, at `volume` (0 to 1).
  void playSound(float volume, bool transition);

  // DrawingHub
  std::vector<std::string> handedOverLines() const override;
  std::vector<std::string> handedOverComponents() const override;
  void setSelected(std::optional<std::string> id) override;

 signals:
  void screensChanged();
  void selectionChanged();
  void connectionReadyChanged();
  void flingoContainerChanged();
  void selectedFlingoContainerChanged();
  void flingoedComponentsChanged();
  void flingoedLineComponentsChanged();
  void selectedFlingoChanged();
  void enableFlingoRemoteChanged();
  void flingoSettingsEnabledChanged();
  void blurEnabledChanged();
  void backgroundChanged();
  void screenShotReceived(const QByteArray& jpeg);

 private:
  // The selected screen's containers; `clearChoiceOnFailure`: a failed call clears the chosen
  // container too.
  void fetchContainers(bool clearChoiceOnFailure);
  using Reply = std::function<void(const PeerAnswer& answer)>;
  // A request to a peer's API; false when the address makes no URL. An address of this machine
  // fails as an unreachable peer does.
  bool request(const std::string& address, const QString& path, const std::optional<nlohmann::json>& body, Reply done);
  void startRequest(const QUrl& url, const std::optional<std::string>& body, Reply done);
  static void refuseOwnAddress(const std::string& address, const Reply& done);
  // The open connection when `address` is the selected screen's.
  FlingoConnection* readyConnectionTo(const std::string& address) const;
  void removeItem(FlingoedComponent* item);
  void selectNewest();
  void stopInTurn(std::shared_ptr<const std::vector<std::string>> ids, std::size_t i);
  QList<QObject*> flingoedComponentObjects() const;
  QList<QObject*> flingoedLineComponentObjects() const;
  QObject* selectedFlingoObject() const { return selectedFlingo_.data(); }
  void setSelectedFlingoObject(QObject* item);
  QString backgroundWord() const;
  QVariantList flingoContainerList() const;
  QString selectedFlingoContainerText() const { return QString::fromStdString(selectedContainer_); }
  void setSelectedFlingoContainerText(const QString& id) { setSelectedFlingoContainer(id.toStdString()); }

  Options options_;
  FlingoScreenList screens_;
  std::optional<ScreenModel> selected_;
  FlingoConnection* connection_ = nullptr;
  std::vector<ContainerModel> containers_;
  std::string selectedContainer_;
  QList<FlingoedComponent*> components_;
  QList<FlingoedComponent*> lines_;
  QPointer<FlingoedComponent> selectedFlingo_;
  bool enableFlingoRemote_ = false;
  bool flingoSettingsEnabled_ = false;
  bool blurEnabled_ = true;
  FlingoBackgrounds background_ = FlingoBackgrounds::blur;
  std::unique_ptr<DrawingVars> drawingVars_;
  QNetworkAccessManager* network_;
  QSoundEffect* sound_ = nullptr;
  bool emptyFolderReported_ = false;
};

}  // namespace oblanto
