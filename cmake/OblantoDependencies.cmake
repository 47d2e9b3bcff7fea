# Every third-party library in one place, so a subsystem only names targets.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Network Qml Quick DBus Multimedia)
qt_standard_project_setup()
# The player's libraries are in the system's folders and it finds its plugins itself, so nothing
# needs a run path. The one set above made CMake pad the build tree's run path with as many empty
# entries, which the loader reads as the current folder.
set(CMAKE_INSTALL_RPATH "")
find_package(Qt6 6.4 QUIET OPTIONAL_COMPONENTS WebEngineQuick WebChannel Pdf SerialPort Positioning Core5Compat)
# Web pages on slides.
find_package(Qt6 6.4 REQUIRED COMPONENTS WebEngineCore WebEngineQuick WebChannel)
# The shaders of our own Qt Quick effects, baked at build time.
find_package(Qt6 6.4 REQUIRED COMPONENTS ShaderTools)

find_package(nlohmann_json 3.11 REQUIRED)
find_package(pugixml 1.13 REQUIRED)
find_package(spdlog 1.10 REQUIRED)
find_package(OpenSSL 3.0 REQUIRED)
find_package(ZLIB REQUIRED)
# The sync message: generated from its schema by protoc at build time.
find_package(Protobuf 3.21 REQUIRED)

# Howard Hinnant's date library: IANA time zones for the model layer (GCC 12 has no <chrono> zones).
find_path(HHDATE_INCLUDE_DIR date/tz.h REQUIRED)
find_library(HHDATE_TZ_LIBRARY date-tz REQUIRED)
if(NOT TARGET hhdate::tz)
  add_library(hhdate::tz UNKNOWN IMPORTED)
  set_target_properties(hhdate::tz PROPERTIES
    IMPORTED_LOCATION "${HHDATE_TZ_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${HHDATE_INCLUDE_DIR}"
    INTERFACE_COMPILE_DEFINITIONS "USE_OS_TZDB=1;HAS_REMOTE_API=0")
endif()

pkg_check_modules(MINIZIP IMPORTED_TARGET minizip)
pkg_check_modules(LIBVLC IMPORTED_TARGET libvlc)
pkg_check_modules(LIBLO IMPORTED_TARGET liblo)
pkg_check_modules(HIDAPI IMPORTED_TARGET hidapi-hidraw)
pkg_check_modules(AVAHI IMPORTED_TARGET avahi-client)
pkg_check_modules(GUMBO IMPORTED_TARGET gumbo)
pkg_check_modules(QRENCODE IMPORTED_TARGET libqrencode)
pkg_check_modules(LIBPULSE IMPORTED_TARGET libpulse)
# The push source bounds its own bus connection, which Qt DBus has no call for.
pkg_check_modules(DBUS1 REQUIRED IMPORTED_TARGET dbus-1)
# Debug information of the program, to name the frames of a crash report at the next start.
pkg_check_modules(DW REQUIRED IMPORTED_TARGET libdw)
# The Wi-Fi link's PHY mode and channel width (nl80211).
pkg_check_modules(LIBNL_GENL REQUIRED IMPORTED_TARGET libnl-genl-3.0)
pkg_check_modules(SAMPLERATE REQUIRED IMPORTED_TARGET samplerate)
# Sound files of every format the media libraries know, decoded for the channel-routed player.
pkg_check_modules(LIBAV REQUIRED IMPORTED_TARGET libavformat libavcodec libswresample libavutil)
# Only linked: its headers are included as <taglib/...>, so no include path changes for the rest.
pkg_check_modules(TAGLIB REQUIRED taglib)
pkg_check_modules(LIBICAL IMPORTED_TARGET libical)
pkg_check_modules(GST_PBUTILS IMPORTED_TARGET gstreamer-pbutils-1.0)
# The camera's test pattern: frames pulled from an appsink.
pkg_check_modules(GST_APP IMPORTED_TARGET gstreamer-app-1.0 gstreamer-video-1.0 gstreamer-1.0)
pkg_check_modules(GST_VIDEO IMPORTED_TARGET gstreamer-video-1.0)
# The JSON query evaluator of advertising apps (Debian's libjq-dev ships no pkg-config file).
find_library(LIBJQ_LIBRARY NAMES jq REQUIRED)
find_path(LIBJQ_INCLUDE_DIR jq.h REQUIRED)
add_library(Oblanto::libjq UNKNOWN IMPORTED)
set_target_properties(Oblanto::libjq PROPERTIES IMPORTED_LOCATION "${LIBJQ_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${LIBJQ_INCLUDE_DIR}")
# The public suffix list: the registrable domain of a web page's site.
pkg_check_modules(LIBPSL REQUIRED IMPORTED_TARGET libpsl)
# Locale texts of the weather's day names, and the offline city database of its geocoder.
pkg_check_modules(ICU IMPORTED_TARGET icu-i18n icu-uc)
pkg_check_modules(GEONAMES IMPORTED_TARGET geonames)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
# The screen saver and DPMS held off while the player is full-screen.
pkg_check_modules(XSCREENSAVER REQUIRED IMPORTED_TARGET x11 xscrnsaver xext)
# Display modes, positions and rotation over X RandR; the screen-arrangement property list;
# the VPN and update archives.
pkg_check_modules(XRANDR REQUIRED IMPORTED_TARGET x11 xrandr)
pkg_check_modules(LIBPLIST REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)

find_path(KAINJOW_MUSTACHE_INCLUDE_DIR kainjow/mustache.hpp)
find_path(HTTPLIB_INCLUDE_DIR httplib.h)

if(OBLANTO_BUILD_TESTS)
  find_package(GTest 1.12 REQUIRED)
  include(GoogleTest)
endif()
if(OBLANTO_BUILD_BENCHMARKS)
  find_package(benchmark 1.7 REQUIRED)
endif()
