#pragma once

// curl's own time of each of several transfers made by one curl process (--next between them):
// its time_total per transfer, which leaves out the process's start, so a program that keeps its
// connections and its code loaded is set against the transfers alone, not against process starts.

#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <string>
#include <vector>

namespace oblanto::bench {

struct CurlTransfers {
  bool ok = false;         // curl ended well and every answer was 2xx
  std::vector<double> ms;  // time_total of each transfer, in order
};

// `transfers`: the arguments of each transfer (its options and URL); -s, --fail, -o /dev/null and
// the timing output are added.
inline CurlTransfers curlTransfers(const std::vector<QStringList>& transfers, int timeoutMs = 60000) {
  QStringList args;
  for (std::size_t i = 0; i < transfers.size(); ++i) {
    if (i > 0) args << "--next";
    args << "-s"
         << "-S"
         << "--fail"
         << "-o"
         << "/dev/null"
         << "-w"
         << "%{http_code} %{time_total}\\n";
    args << transfers[i];
  }
  QProcess curl;
  curl.start("curl", args);
  CurlTransfers result;
  if (!curl.waitForFinished(timeoutMs)) {
    curl.kill();
    curl.waitForFinished(5000);
    return result;
  }
  result.ok = curl.exitStatus() == QProcess::NormalExit && curl.exitCode() == 0;
  for (const QByteArray& line : curl.readAllStandardOutput().split('\n')) {
    const QList<QByteArray> fields = line.trimmed().split(' ');
    if (fields.size() != 2) continue;
    const int code = fields[0].toInt();
    result.ok = result.ok && code >= 200 && code < 300;
    result.ms.push_back(fields[1].toDouble() * 1000.0);
  }
  result.ok = result.ok && result.ms.size() == transfers.size();
  return result;
}

}  // namespace oblanto::bench
