/*
 * Decides whether an openvpn client configuration is acceptable and lists the files it refers to.
 * checkOpenVpnConfiguration hands the top file to a Checker, which has its text split into
 * directives and holds each against kAllowed; a nested "config" leads back into include, and a
 * <connection> block back into checkText. All of them write to one shared result. The first
 * refusal stops the walk, while a file that cannot be read is only noted as missing, so a single
 * run can name several.
 */
#include "tasks/model/openvpn_config_check.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "tasks/model/openvpn_config_reader.h"

namespace oblanto {
namespace {

// Where a directive names a file, by the position of its word.
enum class Names {
  // The positions count from the directive's own name, which is word 0. No word of a directive of
  // this kind is checked as a path.
  nothing,
  first,            // its first word is a file
  firstIfAny,       // a file when it has a first word (auth-user-pass, askpass)
  thirdUnlessAuto,  // the third word, unless "auto" or "auto-nct" (the proxy's credentials)
};

// One accepted directive. An entry that gives only a name takes no file and may not be written as
// an inline block, so a directive that names a file needs its Names value here for the path to be
// checked and listed.
struct Allowed {
  std::string_view name;
  Names names = Names::nothing;
  bool inlineBlock = false;  // may be written as <name>...</name>
};

// A client's directives that run nothing, load nothing and write nothing but the tunnel. Names
// are compared as openvpn does: exactly.
constexpr std::array kAllowed = {
    Allowed{"allow-compression"},
    Allowed{"allow-pull-fqdn"},
    Allowed{"askpass", Names::firstIfAny},
    Allowed{"auth"},
    Allowed{"auth-nocache"},
    Allowed{"auth-retry"},
    Allowed{"auth-user-pass", Names::firstIfAny, true},
    Allowed{"bind"},
    Allowed{"block-ipv6"},
    Allowed{"block-outside-dns"},
    Allowed{"ca", Names::first, true},
    Allowed{"cert", Names::first, true},
    Allowed{"cipher"},
    Allowed{"client"},
    Allowed{"comp-lzo"},
    Allowed{"compress"},
    Allowed{"config", Names::first},
    Allowed{"connect-retry"},
    Allowed{"connect-retry-max"},
    Allowed{"connect-timeout"},
    Allowed{"connection", Names::nothing, true},
    Allowed{"crl-verify", Names::first, true},
    Allowed{"data-ciphers"},
    Allowed{"data-ciphers-fallback"},
    Allowed{"dev"},
    Allowed{"dev-type"},
    Allowed{"dh", Names::first, true},
    Allowed{"dhcp-option"},
    Allowed{"disable-dco"},
    Allowed{"explicit-exit-notify"},
    Allowed{"extra-certs", Names::first, true},
    Allowed{"fast-io"},
    Allowed{"float"},
    Allowed{"fragment"},
    Allowed{"group"},
    Allowed{"hand-window"},
    Allowed{"http-proxy", Names::thirdUnlessAuto},
    Allowed{"http-proxy-option"},
    Allowed{"http-proxy-user-pass", Names::nothing, true},
    Allowed{"ifconfig"},
    Allowed{"ifconfig-ipv6"},
    Allowed{"ifconfig-nowarn"},
    Allowed{"inactive"},
    Allowed{"keepalive"},
    Allowed{"key", Names::first, true},
    Allowed{"key-direction"},
    Allowed{"key-method"},
    Allowed{"link-mtu"},
    Allowed{"local"},
    Allowed{"lport"},
    Allowed{"mark"},
    Allowed{"mssfix"},
    Allowed{"mtu-disc"},
    Allowed{"multihome"},
    Allowed{"mute"},
    Allowed{"mute-replay-warnings"},
    Allowed{"ncp-ciphers"},
    Allowed{"ncp-disable"},
    Allowed{"nobind"},
    Allowed{"ns-cert-type"},
    Allowed{"passtos"},
    Allowed{"peer-fingerprint", Names::nothing, true},
    Allowed{"persist-key"},
    Allowed{"persist-local-ip"},
    Allowed{"persist-remote-ip"},
    Allowed{"persist-tun"},
    Allowed{"ping"},
    Allowed{"ping-exit"},
    Allowed{"ping-restart"},
    Allowed{"ping-timer-rem"},
    Allowed{"pkcs12", Names::first, true},
    Allowed{"port"},
    Allowed{"proto"},
    Allowed{"pull"},
    Allowed{"pull-filter"},
    Allowed{"push-peer-info"},
    Allowed{"rcvbuf"},
    Allowed{"redirect-gateway"},
    Allowed{"redirect-private"},
    Allowed{"register-dns"},
    Allowed{"remote"},
    Allowed{"remote-cert-eku"},
    Allowed{"remote-cert-ku"},
    Allowed{"remote-cert-tls"},
    Allowed{"remote-random"},
    Allowed{"remote-random-hostname"},
    Allowed{"reneg-bytes"},
    Allowed{"reneg-pkts"},
    Allowed{"reneg-sec"},
    Allowed{"replay-window"},
    Allowed{"resolv-retry"},
    Allowed{"route"},
    Allowed{"route-delay"},
    Allowed{"route-gateway"},
    Allowed{"route-ipv6"},
    Allowed{"route-metric"},
    Allowed{"route-nopull"},
    Allowed{"rport"},
    Allowed{"secret", Names::first, true},
    Allowed{"server-poll-timeout"},
    Allowed{"sndbuf"},
    Allowed{"socks-proxy", Names::thirdUnlessAuto},
    Allowed{"tls-auth", Names::first, true},
    Allowed{"tls-cert-profile"},
    Allowed{"tls-cipher"},
    Allowed{"tls-ciphersuites"},
    Allowed{"tls-client"},
    Allowed{"tls-crypt", Names::first, true},
    Allowed{"tls-crypt-v2", Names::first, true},
    Allowed{"tls-exit"},
    Allowed{"tls-groups"},
    Allowed{"tls-timeout"},
    Allowed{"tls-version-max"},
    Allowed{"tls-version-min"},
    Allowed{"topology"},
    Allowed{"tran-window"},
    Allowed{"tun-ipv6"},
    Allowed{"tun-mtu"},
    Allowed{"tun-mtu-extra"},
    Allowed{"txqueuelen"},
    Allowed{"user"},
    Allowed{"verb"},
    Allowed{"verify-hash"},
    Allowed{"verify-x509-name"},
};

// openvpn's own limit of nested "config" files.
constexpr int kIncludeDepth = 10;

// Answers nullptr for a name that is not in the table, which checkDirective turns into a refusal.
// The pointer leads into the constant table and stays valid.
const Allowed* allowed(const std::string& name) {
  const auto it = std::find_if(kAllowed.begin(), kAllowed.end(), [&](const Allowed& a) { return a.name == name; });
  return it == kAllowed.end() ? nullptr : &*it;
}

// Accepts one path component of ASCII letters, digits, '.', '_' and '-'. Refusing "." and ".."
// keeps a path from climbing out of the folder, and refusing a leading '-' keeps a component from
// looking like an option.
bool plainPart(std::string_view part) {
  if (part.empty() || part == "." || part == ".." || part.front() == '-') return false;
  return std::all_of(part.begin(), part.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  });
}

// Holds the state of one walk: the result so far and the chain of files now open. Serves a single
// check, since result() moves the findings out.
class Checker {
 public:
  explicit Checker(const OpenVpnFileReader& read) : read_(read) {}

  void include(const std::string& name, int depth) {
    if (result_.refusal) return;
    // open_ holds only the files between the top one and this one, so the same file may be
    // included twice side by side, but not from within itself. Comparing text is enough, because
    // plain paths have no "." parts or doubled slashes that would spell one path in two ways.
    if (std::find(open_.begin(), open_.end(), name) != open_.end()) return refuse(name + " includes itself");
    // The top file has depth 1, so a chain of ten files passes and the eleventh is refused.
    if (depth > kIncludeDepth)
      return refuse(name + ": more than " + std::to_string(kIncludeDepth) + " nested configurations");
    const auto text = read_(name);
    if (!text) {
      // Not a refusal: the walk goes on so that further missing files are found too. Each name is
      // noted once, however often it is included.
      if (std::find(result_.missing.begin(), result_.missing.end(), name) == result_.missing.end())
        result_.missing.push_back(name);
      return;
    }
    open_.push_back(name);
    checkText(name, *text, false, depth);
    // Must follow checkText whatever it found, or a later include of the same file beside this one
    // would be taken for a loop.
    open_.pop_back();
  }

  OpenVpnConfigCheck result() && { return std::move(result_); }

 private:
  void refuse(std::string why) {
    // Keeps the first reason, which is the one nearest to the cause.
    if (!result_.refusal) result_.refusal = std::move(why);
  }
  // Lists each path once, in the order of first mention. The top file is listed only if some
  // directive names it.
  void named(const std::string& path) {
    if (std::find(result_.files.begin(), result_.files.end(), path) == result_.files.end())
      result_.files.push_back(path);
  }

  void checkText(const std::string& where, const std::string& text, bool block, int depth) {
    const OpenVpnReading reading = readOpenVpnConfiguration(text, block);
    if (reading.refusal) return refuse(where + ", " + *reading.refusal);
    for (const OpenVpnDirective& directive : reading.directives) {
      checkDirective(where, directive, block, depth);
      // Without this check the loop would go on reading nested files after the answer is settled.
      if (result_.refusal) return;
    }
  }

  void checkDirective(const std::string& where, const OpenVpnDirective& d, bool block, int depth) {
    // Relies on the reader giving each directive at least one word, its name.
    const std::string& name = d.words.front();
    const std::string at = where + ", line " + std::to_string(d.line) + ": ";
    const Allowed* rule = allowed(name);
    if (rule == nullptr) return refuse(at + "the directive \"" + name + "\" is not accepted");
    if (d.isInline) {
      if (!rule->inlineBlock) return refuse(at + "\"" + name + "\" is not accepted as an inline block");
      // Only a <connection> block holds directives of its own, so its body, word 1, goes through
      // the same check with block set. The depth stays the same because no new file is opened.
      // Other inline blocks carry their content in place and have no path to check.
      if (name == "connection") {
        if (block) return refuse(at + "a <connection> block inside another");
        checkText(where + " <connection> of line " + std::to_string(d.line), d.words[1], true, depth);
      }
      return;
    }
    if (name == "config" && block) return refuse(at + "\"config\" inside a <connection> block");
    // Exactly one argument is required, so a bare "user" and one with extra words are refused as
    // well.
    if (name == "user" && (d.words.size() != 2 || d.words[1] != "nobody"))
      return refuse(at + "openvpn runs as nobody only");
    if (name == "group" && (d.words.size() != 2 || (d.words[1] != "nogroup" && d.words[1] != "nobody")))
      return refuse(at + "openvpn runs in the group nogroup only");
    // A third word would make openvpn take the path as a directory, while the result lists single
    // files.
    if (name == "crl-verify" && d.words.size() > 2) return refuse(at + "a folder of revocation lists is not accepted");
    std::optional<std::size_t> fileWord;
    switch (rule->names) {
      case Names::nothing: break;
      case Names::first:
        if (d.words.size() < 2) return refuse(at + "\"" + name + "\" names no file");
        fileWord = 1;
        break;
      case Names::firstIfAny:
        // Without a word there is no file to list, and the directive passes as it is.
        if (d.words.size() >= 2) fileWord = 1;
        break;
      case Names::thirdUnlessAuto:
        // Four words in all, counting the name: in "http-proxy host 3128 creds.txt" the file is
        // word 3. With only host and port, or with "auto" in that place, no file is named.
        if (d.words.size() >= 4 && d.words[3] != "auto" && d.words[3] != "auto-nct") fileWord = 3;
        break;
    }
    if (!fileWord) return;
    const std::string& path = d.words[*fileWord];
    if (!plainOpenVpnPath(path)) return refuse(at + "\"" + path + "\" is not a file of the configuration's folder");
    // Listed before it is read, so an included configuration that turns out to be missing stands
    // in both files and missing.
    named(path);
    if (name == "config") include(path, depth + 1);
  }

  // Held by reference, so the reader must outlive the Checker.
  const OpenVpnFileReader& read_;
  OpenVpnConfigCheck result_;
  std::vector<std::string> open_;
};

}  // namespace

bool plainOpenVpnPath(const std::string& path) {
  if (path.empty() || path.size() > 200 || path.front() == '/') return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    // Checks the components one at a time: "keys/ca.crt" passes as "keys" and "ca.crt", while
    // "keys/../ca.crt" fails at its second part. A doubled or trailing slash gives an empty
    // component and fails too.
    if (!plainPart(
            std::string_view(path).substr(start, slash == std::string::npos ? std::string::npos : slash - start)))
      return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

OpenVpnConfigCheck checkOpenVpnConfiguration(const std::string& name, const OpenVpnFileReader& read) {
  // The top name comes under the same rule as the paths inside the files, and is refused before
  // the reader is called; both lists are then empty.
  if (!plainOpenVpnPath(name)) return {"\"" + name + "\" is not a file of the configuration's folder", {}, {}};
  Checker checker(read);
  checker.include(name, 1);
  return std::move(checker).result();
}

}  // namespace oblanto
