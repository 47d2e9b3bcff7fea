#pragma once

#include <QObject>

#include "media/web/web_engine/web_engine.h"

namespace oblanto {

// The web engine behind the player's web pages: profiles that refuse what the player's rules
// refuse, and page scripts added to a view.
class WebEnginePlugin final : public QObject, public WebEngine {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID OBLANTO_WEB_ENGINE_IID)
  Q_INTERFACES(oblanto::WebEngine)

 public:
  QObject* makeProfile(const WebProfileSettings& settings, QObject* owner) override;
  bool addScript(QObject* userScripts, const PageScript& script) override;
  bool replaceScript(QObject* userScripts, const PageScript& script) override;
  QString channelScript() const override;
};

}  // namespace oblanto
