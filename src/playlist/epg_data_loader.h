#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <string>

namespace oblanto {

class EPGData;

// Says, on the main thread, that a load stored the guide of a channel id. A stream takes its
// guide once, as it is made: one made before its guide arrived (the first slide after a content
// load) shows none, the streams made after it take it.
class EPGDataEvents final : public QObject {
  Q_OBJECT

 public:
  static EPGDataEvents& shared();

 signals:
  void guideStored(const QString& id);
};

// Fetches every guide address registered in `store` and keeps the guide of each channel id
// registered under it, from the list of ids as it stands when the answer is decoded. Documents are
// decoded off the main thread; the store is written on the main thread only. An answer that is no
// guide (a failed transfer, a status outside 2xx, an HTML page, broken XML) leaves the guides of
// that address as they were and is logged once. `done` runs on the main thread once per address
// started, after its guides are stored (tests wait for it). Returns the number of addresses started.
int loadEPGData(EPGData& store, std::function<void(const std::string& url)> done = {});
int loadEPGData();

}  // namespace oblanto
