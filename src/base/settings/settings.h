#pragma once

// Every persistent setting of the player, one object per key:
//
//   if (oblanto::settings::advancedLogging.get()) ...
//   oblanto::settings::serverHost.set("example.net");
//   oblanto::settings::serverHost.set(std::nullopt);   // removes the key
//
// Keys, types and defaults are what the management server and stored files rely on; keep them
// exactly as written, mixed case included.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/model/clock.h"
#include "base/settings/managed_configuration.h"
#include "base/settings/storage.h"

namespace oblanto::settings {

using Strings = std::vector<std::string>;

// Registration, server and machine.
inline const Storage<bool> playerisRegistered{"playerisRegistered", false};
inline const Storage<bool> RegisteredBefore{"RegisteredBefore", false};
inline const Storage<std::optional<TimePoint>> lastSuccessfulHeartbeat{"lastSuccessfulHeartbeat", std::nullopt};
inline const Storage<std::optional<std::string>> serverHost{"serverHost", std::nullopt};
inline const Storage<std::optional<std::string>> playerSerial{"playerSerial", std::nullopt};
inline const Storage<std::string> playerVersion{"playerVersion", ""};
inline const ManagedConfiguration managedConfiguration;
inline const Storage<TimePoint> lastReboot{"lastReboot",
                                           std::function<TimePoint()>([] { return SystemClock::shared().now(); })};
inline const Storage<std::uint32_t> rebootCount{"rebootCount", 0u};
inline const Storage<bool> rebootOnWakeup{"rebootOnWakeup", false};
inline const Storage<bool> isCommandProxy{"isCommandProxy", false};
inline const Storage<std::optional<std::string>> hasCommandProxy{"hasCommandProxy", std::nullopt};
inline const Storage<bool> contentDrivenSchedule{"contentDrivenSchedule", false};
inline const Storage<bool> activateGeolocation{"activateGeolocation", false};
inline const Storage<bool> airserver{"airserver", false};

// Playback and content.
inline const Storage<std::string> playOnStart{"playOnStart", "home"};
inline const Storage<std::string> lastPlayed{"lastPlayed", ""};
inline const Storage<std::string> fallbackGroup{"fallbackGroup", ""};
inline const Storage<bool> startWithoutContent{"startWithoutContent", false};
inline const Storage<Strings> playerGroups{"playerGroups", Strings{}};
inline const Storage<bool> adPreloadingEnabled{"adPreloadingEnabled", true};
inline const Storage<std::string> onWebsiteError{"onWebsiteError", "continue"};
inline const Storage<Dictionary> playerData{"playerData", Dictionary::object()};
inline const Storage<Dictionary> playerMetaData{"playerMetaData", Dictionary::object()};
inline const Storage<Dictionary> appMetaData{"appMetaData", Dictionary::object()};
inline const Storage<float> volumeLevel{"volumeLevel", 1.0f};

// Interaction, on-screen elements and services.
inline const Storage<float> touchTimeout{"touchTimeout", 0.0f};
inline const Storage<std::string> cursor{"cursor", "none"};
inline const DoubleStorage dragFactor{"dragFactor", 1.3};
inline const Storage<bool> swipeEnabled{"swipeEnabled", true};
inline const Storage<bool> onScreenMenuEnabled{"onScreenMenuEnabled", false};
inline const Storage<double> menuSize{"menuSize", 1.0};
inline const Storage<bool> infobar{"infobar", false};
inline const Storage<bool> homeKitEnabled{"homeKitEnabled", false};
inline const Storage<bool> webservices_enabled{"webservices_enabled", false};
// The bearer token integrators of the local API send; empty: only loopback callers are answered.
// A secret: never logged or reported.
inline const Storage<std::string> webservicesToken{"webservicesToken", ""};
// The secret players of one group share: peers send it as their bearer to this player's menu and
// hand-over words (and as "secret" in the messages of its discovery port), and this player sends
// it to theirs; empty: peers are known by their address alone. A secret: never logged or reported.
inline const Storage<std::string> peerSecret{"peerSecret", ""};
// The USB devices the local API may write reports to, each "vendor:product" in decimal.
inline const Storage<Strings> usbcallAllowedDevices{"usbcallAllowedDevices", Strings{}};
// The programs and files that application components may open, each an absolute path; empty: any
// outside the content, download and temporary folders. Written by the machine's administrator,
// never by content or the server.
inline const Storage<Strings> allowedApplications{"allowedApplications", Strings{}};
inline const Storage<bool> advancedLogging{"advancedLogging", false};

// Display and colour of the player window on the first display.
inline const Storage<bool> display_0_isFullscreen{"display_0_isFullscreen", true};
inline const Storage<double> display_0_rotation{"display_0_rotation", 0.0};
inline const Storage<std::optional<double>> display_0_width{"display_0_width", std::nullopt};
inline const Storage<std::optional<double>> display_0_height{"display_0_height", std::nullopt};
inline const Storage<double> display_0_origin_x{"display_0_origin_x", 0.0};
inline const Storage<double> display_0_origin_y{"display_0_origin_y", 0.0};
inline const Storage<double> blur{"blur", 0.0};
inline const DoubleStorage huerotate{"huerotate", 0.0};
inline const DoubleStorage contrast{"contrast", 1.0};
inline const DoubleStorage saturation{"saturation", 1.0};
inline const DoubleStorage brightness{"brightness", 0.0};

// VPN and WebRTC relay. The relay password has no built-in value: it comes from the server.
inline const Storage<bool> playerHasVpnConfiguration{"playerHasVpnConfiguration", false};
inline const Storage<bool> playerVpnIsRunning{"playerVpnIsRunning", false};
inline const Storage<std::optional<Strings>> stun_turn_urls{"stun_turn_urls", std::nullopt};
inline const Storage<std::string> stun_turn_username{"stun_turn_username", "oblanto"};
inline const Storage<std::string> stun_turn_password{"stun_turn_password", ""};

// Player synchronisation.
inline const Storage<bool> sync_enabled{"sync_enabled", false};
inline const Storage<bool> sync_master{"sync_master", false};
inline const Storage<bool> sync_advanced_mode{"sync_advanced_mode", false};
inline const Storage<std::string> sync_identifier{"sync_identifier", ""};
inline const DoubleStorage sync_rate_threshold{"sync_rate_threshold", 0.0};
inline const Storage<bool> sync_world{"sync_world", false};
inline const DoubleStorage sync_action_delay{"sync_action_delay", 0.0};
inline const DoubleStorage sync_download_frequency{"sync_download_frequency", 1.0};

// Hand-over of content to peer screens.
inline const Storage<std::string> flingoType{"flingoType", "off"};
inline const Storage<bool> enableFlingoSelection{"enableFlingoSelection", false};
inline const Storage<bool> enableFlingoTouchpad{"enableFlingoTouchpad", false};
inline const Storage<bool> flingoTouchpadMinimized{"flingoTouchpadMinimized", false};
inline const Storage<float> flingoContainerSize{"flingoContainerSize", 1.0f};
inline const Storage<float> flingoContainerDuration{"flingoContainerDuration", 20.0f};
inline const Storage<std::string> selectedFlingoScreen{"selectedFlingoScreen", ""};
inline const Storage<std::string> flingoIPTop{"flingoIPTop", ""};
inline const Storage<std::string> flingoIPTopLeft{"flingoIPTopLeft", ""};
inline const Storage<std::string> flingoIPTopRight{"flingoIPTopRight", ""};
inline const Storage<std::string> flingoIPLeft{"flingoIPLeft", ""};
inline const Storage<std::string> flingoIPRight{"flingoIPRight", ""};
inline const Storage<std::string> flingoIPBottom{"flingoIPBottom", ""};
inline const Storage<bool> flingoSoundActive{"flingoSoundActive", false};
// The hosts besides the sender itself that a received hand-over may load its content from.
inline const Storage<Strings> flingoAllowedHosts{"flingoAllowedHosts", Strings{}};

// RFID reader.
inline const Storage<bool> RFIDReaderActive{"RFIDReaderActive", false};
inline const Storage<std::optional<std::string>> RFIDReaderPort{"RFIDReaderPort", std::nullopt};
inline const Storage<std::int64_t> RFIDReaderRange{"RFIDReaderRange", 100};
inline const Storage<std::int64_t> RFIDReaderTimeout{"RFIDReaderTimeout", 10};
inline const Storage<bool> RFIDReaderBuzzer{"RFIDReaderBuzzer", true};
inline const Storage<std::string> RFIDReaderUrl{"RFIDReaderUrl", ""};

// Serial text input.
inline const Storage<std::optional<std::string>> serialInputPort{"serialInputPort", std::nullopt};
inline const Storage<Number> serialInputBaudrate{"serialInputBaudrate", Number{9600}};
inline const Storage<std::uint64_t> serialInputDataBits{"serialInputDataBits", 8u};
inline const Storage<std::uint64_t> serialInputStopBits{"serialInputStopBits", 1u};
inline const Storage<std::string> serialInputParity{"serialInputParity", "N"};

// The network interface whose address the TUIO client listens on; none: loopback only.
inline const Storage<std::optional<std::string>> tuioInterface{"tuioInterface", std::nullopt};

// The weather service: its base URL (https; http only to a loopback address) and the bearer
// token of its requests. Neither has a built-in value; the token is never logged.
inline const Storage<std::optional<std::string>> weatherServiceHost{"weatherServiceHost", std::nullopt};
inline const Storage<std::optional<std::string>> weatherServiceToken{"weatherServiceToken", std::nullopt};

// Why the player starts without content: "local" (the setting `startWithoutContent`), else "mdm"
// (the managed configuration); none when it starts with content.
std::optional<std::string> startWithoutContentSource();

// The world-sync download interval in seconds: sync_download_frequency, 1.0 when 0 or less.
double worldSyncDownloadInterval();

// Keys nothing in the player writes, read straight from the settings file with the plain typed
// reads: absent or unconvertible gives false, 0.0 or no value.
inline constexpr const char* kForceClickKey = "force_click";
inline constexpr const char* kCursorNameKey = "cursorName";  // absent: "cursor"
inline constexpr const char* kInputXKey = "input_x";
inline constexpr const char* kInputYKey = "input_y";
inline constexpr const char* kInputWidthKey = "input_width";
inline constexpr const char* kInputHeightKey = "input_height";

bool boolForKey(const std::string& key);
double doubleForKey(const std::string& key);
std::optional<std::string> stringForKey(const std::string& key);

}  // namespace oblanto::settings
