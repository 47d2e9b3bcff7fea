// oblanto-adtool: what the ad schedulers make of an order file.
//
//   oblanto-adtool dump [--tz Z] [--content-root R] FILE
//       the decoded positions with their media and their first and last plays
//   oblanto-adtool plan --date YYYY-MM-DD [--tz Z] [--algorithm A] [--groups G,...] [--content-root R] FILE
//       the day's plan as element lines, then the SHA-256 of the lines
//   oblanto-adtool run [--tz Z] [--groups G,...] [--content-root R] [--events N] FILE
//       the scheduler against the wall clock: a line at each current element and announcement
//   oblanto-adtool vast-parse FILE
//       what the player reads of a VAST ad response: its parts, creatives (sorted as played), media
//       files, and each tracking event with the seconds after the show it is sent at
//
// The player's groups are --groups (as display and player groups), else every group the file
// names. Without --content-root no media is looked up and every position counts as available.

#include <QCoreApplication>
#include <QTimer>
#include <spdlog/sinks/stdout_sinks.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ads/ad_scheduler.h"
#include "ads/model/media_lookup.h"
#include "ads/model/order_positions.h"
#include "base/logging/log_center.h"
#include "base/model/date_formatter.h"
#include "base/model/log_level.h"
#include "core/files/display_groups_file.h"
#include "core/main_thread.h"
#include "core/network_access_rule.h"
#include "programmatic/model/vast.h"
#include "programmatic/model/vast_tracking.h"

namespace {

using namespace oblanto;
namespace fs = std::filesystem;

struct Options {
  std::string command;
  std::string file;
  std::optional<std::string> date;
  std::optional<std::string> zone;
  std::optional<std::string> algorithm;
  std::optional<std::vector<std::string>> groups;
  std::optional<fs::path> contentRoot;
  // 0 sets no limit: the run then goes on until the process is ended from outside.
  long events = 0;
};

// Returns the exit status 2, so that callers can end with "return usage()". Status 1 is kept for
// input that was understood but could not be used, such as an unreadable file.
int usage() {
  std::cerr << "usage: oblanto-adtool dump [--tz Z] [--content-root R] FILE\n"
               "       oblanto-adtool plan --date YYYY-MM-DD [--tz Z] [--algorithm A] [--groups G,...] "
               "[--content-root R] FILE\n"
               "       oblanto-adtool run [--tz Z] [--groups G,...] [--content-root R] [--events N] FILE\n"
               "       oblanto-adtool vast-parse FILE\n";
  return 2;
}

// Empty pieces are dropped, so "a,,b" gives a and b. An empty text gives an empty list, which
// still counts as given groups: the file's own groups are then not used.
std::vector<std::string> commaSeparated(const std::string& text) {
  std::vector<std::string> out;
  std::size_t begin = 0;
  while (begin <= text.size()) {
    const std::size_t end = std::min(text.find(',', begin), text.size());
    if (end > begin) out.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return out;
}

// Takes the command as it stands; main compares it with the known ones only after the order file
// has been read. None is returned for an unknown option, an option without its value, a second
// file name or no file name.
std::optional<Options> parse(int argc, char** argv) {
  if (argc < 2) return std::nullopt;
  Options o;
  o.command = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    // Moves i on to the value, so the loop does not meet it again as an argument. At the end of
    // the line it gives none; the option's branch is then not taken, and the argument falls
    // through to the refusal at the end of the chain.
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    std::optional<std::string> v;
    if (arg == "--date" && (v = value())) {
      o.date = v;
    } else if (arg == "--tz" && (v = value())) {
      o.zone = v;
    } else if (arg == "--algorithm" && (v = value())) {
      o.algorithm = v;
    } else if (arg == "--groups" && (v = value())) {
      o.groups = commaSeparated(*v);
    } else if (arg == "--content-root" && (v = value())) {
      o.contentRoot = fs::path(*v);
    } else if (arg == "--events" && (v = value())) {
      // A text that is no number gives 0, which means no limit.
      o.events = std::atol(v->c_str());
    } else if (!arg.starts_with("--") && o.file.empty()) {
      o.file = arg;
    } else {
      return std::nullopt;
    }
  }
  if (o.file.empty()) return std::nullopt;
  return o;
}

// None for a text without three numbers or with a month or day out of range; plan answers that
// with the usage text.
std::optional<CalendarDay> dayOf(const std::string& text) {
  CalendarDay d;
  if (std::sscanf(text.c_str(), "%d-%d-%d", &d.year, &d.month, &d.day) != 3) return std::nullopt;
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31) return std::nullopt;
  return d;
}

// Every group the file names, when none are given.
PlayerGroups groupsOf(const Options& o, const OrderPositions& orders) {
  if (o.groups) return PlayerGroups{*o.groups, *o.groups};
  std::set<std::string> seen;
  PlayerGroups g;
  auto add = [&](const std::string& id) {
    // The set only tells whether an id was seen; the lists keep the order of first mention. An id
    // that is named as a display group and again as a player group is entered once in each list.
    if (seen.insert(id).second) {
      g.displayGroups.push_back(id);
      g.playerGroups.push_back(id);
    }
  };
  for (const auto& group : orders.playerGroups) add(group.id);
  for (const auto& p : orders.item) {
    for (const auto& id : p->displaygroupIds) add(id);
    for (const auto& id : p->playergroupIds) add(id);
  }
  return g;
}

std::string dateText(const std::optional<TimePoint>& t, const DateFormatter& formatter) {
  return t ? formatter.format(*t) : std::string("-");
}

// Prints what was decoded, before any choice by group or by available media, so positions that a
// plan would leave out are listed too.
int dump(const OrderPositions& orders, const TimeZone& zone) {
  const DateFormatter formatter = planDateFormatter(zone);
  std::cout << "algorithm " << orders.algorithm << "\n";
  for (const auto& p : orders.item) {
    std::cout << "position " << p->id << " | " << p->orderType << " | " << p->mediaType << " | "
              << (p->realmediaType.empty() ? "-" : p->realmediaType) << " | " << p->mediaDuration << " s | "
              << p->url.value_or("-") << " | first " << dateText(p->firstPlay, formatter) << " | last "
              << dateText(p->lastPlay, formatter) << "\n";
  }
  for (const auto& g : orders.playerGroups)
    std::cout << "playergroup " << g.id << " | " << g.name << " | " << g.dayFrom << "-" << g.dayTo << " | "
              << g.loopDuration << " min\n";
  // The day of a fixed schedule is written in GMT whatever --tz says, unlike the first and last
  // plays above, which are written in the chosen zone.
  for (const auto& s : orders.fixedSchedules)
    std::cout << "fixedschedule " << s.playergroup << " | "
              << DateFormatter("yyyy-MM-dd", std::nullopt, TimeZone::utc()).format(s.day) << " | " << s.spots.size()
              << " spots\n";
  return 0;
}

// The positions a plan may use for these groups. Without a content root the test passes before any
// media is looked up.
std::vector<std::shared_ptr<OrderPosition>> accepted(const Options& o, const OrderPositions& orders,
                                                     const PlayerGroups& groups) {
  return acceptPositions(orders, groups,
                         [&](OrderPosition& p) { return !o.contentRoot || mediaAvailable(p, o.contentRoot); });
}

// Plans a single day without a clock or an event loop. A missing or unreadable date ends with the
// usage text, an unknown algorithm with status 1; both are settled before any planning is done.
int plan(const Options& o, const std::shared_ptr<const OrderPositions>& orders, const TimeZone& zone) {
  const auto day = o.date ? dayOf(*o.date) : std::nullopt;
  if (!day) return usage();
  // --algorithm goes before the algorithm the order file names, which makes it possible to plan
  // one file with several algorithms and compare the results.
  const auto algorithm = adAlgorithmFromString(o.algorithm.value_or(orders->algorithm));
  if (!algorithm) {
    std::cerr << "unknown algorithm " << o.algorithm.value_or(orders->algorithm) << "\n";
    return 1;
  }
  PlanRequest request;
  request.orders = orders;
  request.groups = groupsOf(o, *orders);
  request.positions = accepted(o, *orders, request.groups);
  request.day = *day;
  request.zone = zone;
  const DayPlan plan = planDay(*algorithm, request);
  // The digest is taken over the very lines that are printed, so two runs with the same digest
  // line can be taken to have the same plan without comparing them line by line.
  const auto lines = planLines(plan.elements, zone);
  for (const auto& line : lines) std::cout << line << "\n";
  std::cout << "sha256 " << planDigest(lines) << "\n";
  return 0;
}

// Sets up the surroundings the scheduler needs, prints what its listener hears, and stays in the
// event loop until the wanted number of events is reached. The order of the locals matters: the
// application, the timers and the groups file must be there before the scheduler and outlast it.
int run(int argc, char** argv, const Options& o, const std::shared_ptr<const OrderPositions>& orders,
        const TimeZone& zone) {
  QCoreApplication app(argc, argv);
  const PlayerGroups groups = groupsOf(o, *orders);
  // The display groups as the player keeps them, in a file of their own.
  const fs::path folder =
      fs::temp_directory_path() / ("oblanto-adtool-" + std::to_string(QCoreApplication::applicationPid()));
  const fs::path groupsFile = DisplayGroupsFile::in(folder);
  // The folder's name carries the process id, so two runs at the same time do not write over each
  // other's groups file.
  fs::create_directories(groupsFile.parent_path());
  DisplayGroupsFile::write(groupsFile, groups.displayGroups);
  QtPlaybackTimers timers;
  AdScheduler::Environment env;
  // The environment holds a plain pointer. The timers are declared before the scheduler, so they
  // are destroyed after it.
  env.timers = &timers;
  env.offMainThread = [&app](std::function<void()> work, std::function<void()> done) {
    runOffMainThread(std::move(work), std::move(done), &app);
  };
  // This and the providers below capture copies, so they answer the same throughout the run and do
  // not depend on the locals they were made from.
  env.timeZone = [zone] { return zone; };
  env.contentRoot = [root = o.contentRoot] { return root; };
  env.displayGroupsFile = [groupsFile]() -> std::optional<fs::path> { return groupsFile; };
  env.playerGroups = [groups] { return groups.playerGroups; };
  const auto algorithm = adAlgorithmFromString(o.algorithm.value_or(orders->algorithm));
  if (!algorithm) return 1;
  AdScheduler scheduler(fs::path(o.file).filename().string(), orders, *algorithm, std::move(env));
  const DateFormatter formatter = planDateFormatter(zone);
  long events = 0;
  std::size_t announced = 0;
  auto say = [&](const std::string& what, const AdschedulerElement& e) {
    std::cout << formatter.format(timers.now()) << " " << what << " " << e.logDescription(formatter) << std::endl;
    // An event can come while start() is still running, when quit() would have no loop to end.
    // Through the timer the quit waits until the loop runs. Events that come before it is handled
    // are still printed.
    if (o.events > 0 && ++events >= o.events) QTimer::singleShot(0, &app, [&app] { app.quit(); });
  };
  bool started = false;
  // The flag keeps back whatever the listener is told before the start. The announced count is
  // still brought up to date then, so that only later growth is reported.
  scheduler.setListener(AdScheduler::Listener{[&] {
                                                if (started) say("current", scheduler.currentElement());
                                              },
                                              [&] {
                                                const auto list = scheduler.preloadElements();
                                                // Only a list that grew is reported, by its last
                                                // element. Going from 0 to 1 prints a line, back to
                                                // 0 prints none but lowers the count, and the next
                                                // growth to 1 prints again.
                                                if (started && list.size() > announced) say("preload", list.back());
                                                announced = list.size();
                                              }});
  started = true;
  scheduler.start();
  const int status = app.exec();
  // The scheduler is stopped before the folder with its groups file is removed.
  scheduler.cancel();
  std::error_code ec;
  // With the error code a failed removal does not throw, and the loop's status is still returned.
  fs::remove_all(folder, ec);
  return status;
}

std::string orNone(const std::optional<std::string>& text) { return text ? *text : "-"; }
std::string orNone(const std::optional<int>& value) { return value ? std::to_string(*value) : "-"; }

// Serves both the in-line part and the wrapper, which differ here only in the kind that is printed
// and in the tag address, shown where there is one. A part without creatives ends after its head,
// impressions and error.
void printPart(const char* kind, const Vast::InLine& part) {
  std::cout << kind << " system=" << orNone(part.AdSystem) << " title=" << orNone(part.AdTitle);
  if (part.VASTAdTagURI) std::cout << " tag=" << *part.VASTAdTagURI;
  std::cout << "\n";
  for (const auto& impression : part.Impression.value_or(std::vector<Vast::VastImpression>{}))
    std::cout << "  impression " << orNone(impression.address) << "\n";
  if (part.Error) std::cout << "  error " << *part.Error << "\n";
  if (!part.Creatives || !part.Creatives->CreativeList) return;
  // The part is const, so a copy is sorted. The sort is stable: creatives with the sequences 2, 1,
  // 1 come out as 1, 1, 2, and the two with 1 keep the order they have in the document.
  auto creatives = *part.Creatives->CreativeList;
  std::stable_sort(creatives.begin(), creatives.end(),
                   [](const Vast::Creative& a, const Vast::Creative& b) { return a.sequence < b.sequence; });
  for (const auto& creative : creatives) {
    std::cout << "  creative sequence=" << creative.sequence;
    if (!creative.Linear) {
      std::cout << " (not linear)\n";
      continue;
    }
    const auto& linear = *creative.Linear;
    if (linear.Duration) std::cout << " duration=" << *linear.Duration;
    std::cout << "\n";
    for (const auto& media : linear.files.value_or(std::vector<Vast::VastMedia>{}))
      std::cout << "    media type=" << orNone(media.type) << " width=" << orNone(media.width)
                << " height=" << orNone(media.height) << " bitrate=" << orNone(media.bitrate)
                << " delivery=" << orNone(media.delivery) << " " << orNone(media.address) << "\n";
    // The events as a shown creative plans them; a wrapper's creative counts 0 s without its own.
    const VastNotices planned = trackingNotices(creative, 0, false, [](const std::string& address) {
      return isWebAddress(addressFromText(QString::fromStdString(address)));
    });
    // Remarks go to standard error, so standard output holds nothing but the decoded response.
    for (const auto& line : planned.logLines) std::cerr << line << "\n";
    for (const auto& notice : planned.notices)
      std::cout << "    event " << notice.label << " at " << notice.delay << " " << notice.address << "\n";
  }
}

// Reads the file, decodes it and prints the parts found. Status 1 means that the file could not be
// opened or decoded; a response with neither part is still printed, with a line that says so, and
// gives 0.
int vastParse(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << file << "\n";
    return 1;
  }
  // One byte more than the limit is asked for, so a file that is too long still shows as too long
  // after the read, without being held whole.
  std::string document(Vast::kMaxDocumentBytes + 1, '\0');
  in.read(document.data(), static_cast<std::streamsize>(document.size()));
  // A file shorter than the buffer leaves the stream in a failed state, which is normal here;
  // gcount tells how much came.
  document.resize(static_cast<std::size_t>(in.gcount()));
  std::string failure;
  const auto vast = Vast::decode(document, &failure);
  if (!vast) {
    std::cerr << "decoding " << file << " failed: " << failure << "\n";
    return 1;
  }
  std::cout << "ad " << orNone(vast->adId) << "\n";
  if (vast->error) std::cout << "error " << *vast->error << "\n";
  if (!vast->line && !vast->wrapper) std::cout << "no in-line or wrapper part\n";
  if (vast->line) printPart("inline", *vast->line);
  if (vast->wrapper) printPart("wrapper", *vast->wrapper);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // What the planning reports (a warning for every cloud-log line) goes to standard error.
  auto errors = std::make_shared<spdlog::sinks::stderr_sink_mt>();
  errors->set_pattern("%l: %v");
  LogCenter::shared().addSink(errors, kErrorsAndWarnings);
  // Handled before the options are parsed, since a response needs neither a time zone nor an order
  // file.
  if (argc == 3 && std::string(argv[1]) == "vast-parse") return vastParse(argv[2]);
  const auto options = parse(argc, argv);
  if (!options) return usage();
  // An unknown zone name ends the tool instead of falling back to the machine's zone, which would
  // shift the printed times unnoticed.
  const auto zone = options->zone ? TimeZone::named(*options->zone) : std::optional(TimeZone::current());
  if (!zone) {
    std::cerr << "unknown time zone " << *options->zone << "\n";
    return 2;
  }
  auto decoded = readOrderFile(options->file, OrderFileContext{options->contentRoot, *zone});
  if (!decoded) {
    std::cerr << "reading " << options->file << " failed with error: " << decoded.description() << "\n";
    return 1;
  }
  // Decoded once and const from here on, so the plan request and the scheduler can share it
  // without copies.
  auto orders = std::make_shared<const OrderPositions>(std::move(decoded).value());
  if (options->command == "dump") return dump(*orders, *zone);
  if (options->command == "plan") return plan(*options, orders, *zone);
  if (options->command == "run") return run(argc, argv, *options, orders, *zone);
  return usage();
}
