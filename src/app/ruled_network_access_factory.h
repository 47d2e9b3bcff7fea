#pragma once

#include <QQmlNetworkAccessManagerFactory>

#include "core/ruled_network_access_manager.h"

namespace oblanto {

// The views' network access: pictures and documents that content and feeds name come from the web
// only, never from the player's own API (the network access rule); pictures given as bytes come
// as "data:" addresses.
class RuledNetworkAccessFactory final : public QQmlNetworkAccessManagerFactory {
 public:
  QNetworkAccessManager* create(QObject* parent) override {
    auto* manager = new RuledNetworkAccessManager(parent);
    manager->allowInlineData();
    return manager;
  }
};

}  // namespace oblanto
