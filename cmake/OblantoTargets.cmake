# Helpers that keep every subsystem's CMakeLists short and the layering honest.
#
# Every library of src/ names its layer; a library links only libraries of its own layer or a lower
# one, of its own subsystem, of core and platform, or of a subsystem its subsystem declares it uses
# (src/CMakeLists.txt). QT_FREE libraries reach no Qt, directly or through another library.
# Checked at the end of configuration (oblanto_check_layers); the `layers` test holds every
# #include of src/ to the same rules. Known exceptions, one edge a line:
# cmake/known_layer_violations.txt.

set(OBLANTO_LAYERS base platform model service view app)
set_property(GLOBAL PROPERTY OBLANTO_LIBRARIES "")

# oblanto_library(<name> LAYER <layer> [SUBSYSTEM <subsystem>] [QT_FREE] STATIC <sources>...)
# The subsystem is the first folder under src/ unless given.
function(oblanto_library name)
  cmake_parse_arguments(PARSE_ARGV 1 L "QT_FREE" "LAYER;SUBSYSTEM" "")
  if(NOT L_LAYER IN_LIST OBLANTO_LAYERS)
    message(FATAL_ERROR "library ${name}: LAYER must be one of ${OBLANTO_LAYERS}, not '${L_LAYER}'")
  endif()
  if(NOT L_SUBSYSTEM)
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}/src" "${CMAKE_CURRENT_SOURCE_DIR}")
    string(REGEX REPLACE "/.*" "" L_SUBSYSTEM "${rel}")
  endif()
  add_library(${name} ${L_UNPARSED_ARGUMENTS})
  _oblanto_unity(${name})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  set_target_properties(${name} PROPERTIES OBLANTO_LAYER ${L_LAYER} OBLANTO_SUBSYSTEM ${L_SUBSYSTEM}
    OBLANTO_QT_FREE ${L_QT_FREE})
  if(L_QT_FREE)
    set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  endif()
  set_property(GLOBAL APPEND PROPERTY OBLANTO_LIBRARIES ${name})
  set_property(GLOBAL APPEND PROPERTY OBLANTO_SHARED_PCH_USERS "${name}:lib")
endfunction()

# oblanto_precompile_headers(<target> [<header>...]): the headers most sources of a Qt-heavy library
# include, compiled once for the library instead of once a source (most of a source's build time).
set(OBLANTO_COMMON_HEADERS <QObject> <QPointer> <QString> <QTimer> <QUrl> <fmt/core.h> <nlohmann/json.hpp>
  <algorithm> <chrono> <functional> <map> <memory> <mutex> <optional> <string> <vector>)
function(oblanto_precompile_headers target)
  target_precompile_headers(${target} PRIVATE ${OBLANTO_COMMON_HEADERS} ${ARGN})
endfunction()

# Precompiled headers shared across targets. A target without headers of its own takes the set
# compiled once for every target of its kind: a test or not, which Qt modules and whether the
# logging library it reaches (each changes the definitions the headers see). A small target's
# compile time is mostly these headers, parsed again by each of its sources. GCC uses a
# precompiled header only where the flags it depends on match; with -Winvalid-pch and -Werror a
# mismatch fails the build instead of compiling without it. Only the third-party and standard
# headers go in, so a change of our own headers never rebuilds every target.
set(OBLANTO_SHARED_PCH_HEADERS <algorithm> <array> <atomic> <chrono> <cstdint> <deque> <filesystem> <functional>
  <iostream> <map> <memory> <mutex> <optional> <set> <sstream> <string> <string_view> <thread> <unordered_map>
  <utility> <variant> <vector> <nlohmann/json.hpp>)
set(OBLANTO_SHARED_PCH_HEADERS_log <fmt/core.h> <fmt/format.h>)
set(OBLANTO_SHARED_PCH_HEADERS_core <QByteArray> <QCoreApplication> <QObject> <QPointer> <QString> <QTimer> <QUrl>
  <QVariant>)
set(OBLANTO_SHARED_PCH_HEADERS_gui <QColor> <QGuiApplication> <QImage>)
set(OBLANTO_SHARED_PCH_HEADERS_quick <QQmlEngine> <QQuickItem> <QtQml/qqmlregistration.h>)
set(OBLANTO_SHARED_PCH_HEADERS_test <gmock/gmock.h> <gtest/gtest.h>)
set_property(GLOBAL PROPERTY OBLANTO_SHARED_PCH_USERS "")

# A test's own sources are compiled without optimisation in the debug build: their checks run
# once, and optimising them took about a fifth of a test's compile, where a test's compile is
# about half the build. The code under test keeps its libraries' flags. A test's precompiled
# headers share the level (GCC refuses a header compiled at another).
set(OBLANTO_TEST_COMPILE_OPTIONS "$<$<CONFIG:Debug>:-O0>")

# What <target> compiles against: its own links and, through them, every interface link, with the
# definitions and options those carry that the shared headers may see (${out}_extra), less the
# ones its kind already accounts for.
function(_oblanto_usage target out)
  set(seen "")
  set(extra "")
  get_target_property(queue ${target} LINK_LIBRARIES)
  if(NOT queue)
    set(queue "")
  endif()
  while(queue)
    list(POP_FRONT queue lib)
    if(lib MATCHES "^\\$<" OR lib STREQUAL "" OR lib MATCHES "-NOTFOUND$" OR lib IN_LIST seen OR NOT TARGET ${lib})
      continue()
    endif()
    list(APPEND seen ${lib})
    get_target_property(more ${lib} INTERFACE_LINK_LIBRARIES)
    if(more)
      list(APPEND queue ${more})
    endif()
    foreach(property INTERFACE_COMPILE_DEFINITIONS INTERFACE_COMPILE_OPTIONS)
      get_target_property(values ${lib} ${property})
      if(NOT values)
        continue()
      endif()
      foreach(value IN LISTS values)
        # Left out: what a kind brings with it (Qt's, spdlog's and GoogleTest's own), what the
        # shared headers never read, and the switches of json and pugixml that are always off.
        if(value MATCHES "^(QT_[A-Z0-9]+_LIB|SPDLOG_[A-Z_]+|FMT_SHARED|USE_OS_TZDB=1|HAS_REMOTE_API=0|-DGTEST_HAS_PTHREAD=1|-fPIC)$"
            OR value MATCHES "^\\$<\\$<(BOOL:OFF|NOT:\\$<BOOL:ON>)>:"
            OR value STREQUAL "$<$<NOT:$<CONFIG:Debug>>:QT_NO_DEBUG>")
          continue()
        endif()
        if(NOT value IN_LIST extra)
          list(APPEND extra "${value}")
        endif()
      endforeach()
    endforeach()
  endwhile()
  list(SORT extra)
  set(${out} "${seen}" PARENT_SCOPE)
  set(${out}_extra "${extra}" PARENT_SCOPE)
endfunction()

# Gives every target registered for them that has no precompiled headers of its own the shared
# set of its kind, made on first use.
function(oblanto_share_precompiled_headers)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  get_property(users GLOBAL PROPERTY OBLANTO_SHARED_PCH_USERS)
  foreach(entry IN LISTS users)
    string(REPLACE ":" ";" entry "${entry}")
    list(GET entry 0 target)
    list(GET entry 1 kind)
    get_target_property(own ${target} PRECOMPILE_HEADERS)
    get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    get_target_property(pic ${target} POSITION_INDEPENDENT_CODE)
    if(own OR reused)
      continue()
    endif()
    _oblanto_usage(${target} used)
    set(flavor ${kind})
    set(headers ${OBLANTO_SHARED_PCH_HEADERS})
    set(links "")
    if(kind STREQUAL "test")
      list(APPEND headers ${OBLANTO_SHARED_PCH_HEADERS_test})
      list(APPEND links GTest::gmock GTest::gtest)
    endif()
    if("spdlog::spdlog" IN_LIST used)
      string(APPEND flavor "_log")
      list(APPEND headers ${OBLANTO_SHARED_PCH_HEADERS_log})
      list(APPEND links spdlog::spdlog)
    endif()
    if("Qt6::Quick" IN_LIST used)
      string(APPEND flavor "_quick")
      list(APPEND headers ${OBLANTO_SHARED_PCH_HEADERS_core} ${OBLANTO_SHARED_PCH_HEADERS_gui}
        ${OBLANTO_SHARED_PCH_HEADERS_quick})
      list(APPEND links Qt6::Quick)
    elseif("Qt6::Gui" IN_LIST used)
      string(APPEND flavor "_gui")
      list(APPEND headers ${OBLANTO_SHARED_PCH_HEADERS_core} ${OBLANTO_SHARED_PCH_HEADERS_gui})
      list(APPEND links Qt6::Gui)
    elseif("Qt6::Core" IN_LIST used)
      string(APPEND flavor "_core")
      list(APPEND headers ${OBLANTO_SHARED_PCH_HEADERS_core})
      list(APPEND links Qt6::Core)
    elseif(pic)
      # Position-independent code without Qt is rare enough to go without.
      continue()
    endif()
    if(used_extra)
      string(MD5 digest "${used_extra}")
      string(SUBSTRING "${digest}" 0 8 digest)
      string(APPEND flavor "_${digest}")
    endif()
    set(pch oblanto_pch_${flavor})
    if(NOT TARGET ${pch})
      set(source "${PROJECT_BINARY_DIR}/pch/${pch}.cpp")
      file(CONFIGURE OUTPUT "${source}" CONTENT "// Compiled only for its precompiled headers.\n")
      add_library(${pch} OBJECT "${source}")
      target_link_libraries(${pch} PRIVATE ${links})
      foreach(value IN LISTS used_extra)
        if(value MATCHES "^-")
          target_compile_options(${pch} PRIVATE "${value}")
        else()
          target_compile_definitions(${pch} PRIVATE "${value}")
        endif()
      endforeach()
      target_precompile_headers(${pch} PRIVATE ${headers})
      if(kind STREQUAL "test")
        target_compile_options(${pch} PRIVATE ${OBLANTO_TEST_COMPILE_OPTIONS})
      endif()
      set_target_properties(${pch} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    endif()
    target_precompile_headers(${target} REUSE_FROM ${pch})
    if(kind STREQUAL "test")
      # A test's moc file is mostly empty, and reading the headers would cost it more than parsing.
      get_target_property(bin ${target} BINARY_DIR)
      set_source_files_properties("${bin}/${target}_autogen/mocs_compilation.cpp" TARGET_DIRECTORY ${target}
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()

# Unity builds: the sources of a library or a test are compiled together, so that the headers they
# share are parsed, and the templates they use instantiated and optimised, once a target instead of
# once a source. Most of a batch's compile is those instantiations, which every batch of a target
# makes again: media's five batches of eight took 36.9 s of processor, the whole library as one
# 17.6 s; widgets 16.0 s and 9.4 s, playlist_model 13.4 s and 9.1 s. A changed source rebuilds its
# whole target; a developer who edits one library for long can set 8.
set(OBLANTO_UNITY_BATCH_SIZE 0 CACHE STRING "Sources a unity batch holds (0: the whole target)")
# Sources compiled on their own, each with the reason: in one batch with the rest of its target,
# a function local to the file would meet the same name in another of its sources (a second
# definition, or an overload that could silently win), or its file-wide using-directive would
# reach the sources after it. The `unity_units` test finds any new such pair.
set(OBLANTO_OWN_UNITS
  src/api/http_api_server.cpp                          # Clock, as base/model/clock.h; a class member of a file-local type
  src/app/player_services.cpp                          # a class member of a file-local type
  src/content/s3_downloader.cpp                        # availableSpace, as cache_manager.cpp
  src/core/main_thread_gate.cpp                        # a class of its own with a member of a file-local type
  src/input/event_action_io.cpp                        # Clock, as base/model/clock.h
  src/input/model/scanned_code_address.cpp             # lowered, as rs232_params.cpp
  src/media/audio/audio_folder_control.cpp             # millisecondsOf, as audio_view_model.cpp
  src/media/slider/slider_component_view_model.cpp     # loggable, as pdf_view_model.cpp
  src/media/video/video_view_model.cpp                 # isPlainName, as audio_view_model.cpp
  src/media/web/model/web_address.cpp                  # startsWith, as page_message.cpp
  src/platform/machine/power_backend_linux.cpp         # kCallTimeoutMs, as system_settings_linux.cpp
  src/platform/machine/service_units.cpp               # kCallTimeoutMs, as system_settings_linux.cpp
  src/playlist/model/content/content_data_source_type.cpp  # isValidUtf8, as base/text.h
  src/playlist/model/content/content_type.cpp          # a record class over a file-local key list
  src/playlist/model/content/data_type.cpp             # a record class over a file-local key list
  src/playlist/model/content/position_type.cpp         # a record class over a file-local key list
  src/playlist/model/content/time_type.cpp             # a record class over a file-local key list
  src/playlist/model/params_type.cpp                   # a record class over a file-local key list
  src/playlist/model/reading/sparse.cpp                # current, as record_pool.cpp
  src/tasks/machine/hb_vpn_helper.cpp                  # readFile, as hb_display_helper.cpp
  src/tasks/machine/player_update_task.cpp             # readFile, as hb_display_helper.cpp
  src/tasks/machine/vpn_config_task.cpp                # readFile, as hb_display_helper.cpp
  src/tasks/model/openvpn_config_check.cpp             # lowerAscii, as base/text.h
  src/tasks/settings_fetch_operations.cpp              # kStarted, as another operation's
  src/widgets/calendar/model/day_agenda.cpp            # textOf, as feed_document.cpp; using namespace std::chrono
  src/widgets/ticker/feed_loader.cpp                   # Clock, as base/model/clock.h
  src/widgets/weather/weather_widget_view_model.cpp    # using namespace std::chrono
  tests/app/display_change_test.cpp                    # using namespace display_change
  tests/content/download_progress_test.cpp             # using namespace std::chrono
  tests/media/audio/audio_folder_sound_test.cpp        # using namespace oblanto::testing
  tests/media/audio/audio_stream_test.cpp              # using namespace oblanto::testing
  tests/media/stream/stream_playback_test.cpp          # using namespace oblanto::testing
  tests/media/stream/stream_view_test.cpp              # using namespace std::chrono
  tests/platform/audio/pulse_playback_stream_test.cpp  # kRate, as another test's
  tests/playlist/epg_data_type_test.cpp                # using namespace std::chrono
  tests/playlist/xml_reading_rules_test.cpp)           # failureOf, as record_fields_test.cpp
set_property(GLOBAL PROPERTY OBLANTO_UNITY_TARGETS "")

# Builds <target> in unity batches.
function(_oblanto_unity target)
  if(NOT OBLANTO_UNITY_BUILD)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${OBLANTO_UNITY_BATCH_SIZE})
  set_property(GLOBAL APPEND PROPERTY OBLANTO_UNITY_TARGETS ${target})
endfunction()

# The C++ that qmlcachegen makes of one QML or JavaScript file: its compiled code, in a namespace
# named after the file, under the same Qt headers as every other such file of the module, which
# take most of its compile.
set(OBLANTO_QML_CACHE_SOURCE "/\\.rcc/qmlcache/.*_(qml|js|mjs)\\.cpp$")

# A target of QML views (one that holds the compiled views of a QML module) compiles them in unity
# batches as well; its other generated sources stay alone.
function(_oblanto_batch_qml_cache)
  _oblanto_targets_under("${PROJECT_SOURCE_DIR}/qml" targets)
  _oblanto_targets_under("${PROJECT_SOURCE_DIR}/src" more)
  get_property(unity GLOBAL PROPERTY OBLANTO_UNITY_TARGETS)
  foreach(target IN LISTS targets more)
    get_target_property(sources ${target} SOURCES)
    if(NOT sources OR target IN_LIST unity)
      continue()
    endif()
    set(views "")
    foreach(source IN LISTS sources)
      if(source MATCHES "${OBLANTO_QML_CACHE_SOURCE}")
        list(APPEND views "${source}")
      endif()
    endforeach()
    list(LENGTH views count)
    if(count GREATER 1)
      _oblanto_unity(${target})
    endif()
  endforeach()
endfunction()

# Keeps the sources in OBLANTO_OWN_UNITS out of the batches and writes the sources every unity
# target compiles in batches, for the `unity_units` test.
function(_oblanto_settle_unity)
  foreach(source IN LISTS OBLANTO_OWN_UNITS)
    if(NOT EXISTS "${PROJECT_SOURCE_DIR}/${source}")
      message(FATAL_ERROR "OBLANTO_OWN_UNITS names ${source}, which is not there (moved?)")
    endif()
  endforeach()
  _oblanto_batch_qml_cache()
  get_property(targets GLOBAL PROPERTY OBLANTO_UNITY_TARGETS)
  set(json "{")
  set(sep "")
  foreach(target IN LISTS targets)
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    get_target_property(mode ${target} UNITY_BUILD_MODE)
    set(files "")
    set(groups "")
    foreach(source IN LISTS sources)
      if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.(cpp|cc|cxx)$")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${dir}" NORMALIZE OUTPUT_VARIABLE path)
      cmake_path(RELATIVE_PATH path BASE_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE relative)
      cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${path}" generated)
      # Qt's other generated sources (type registrations, plugin imports, the QML cache's loader)
      # stay as Qt lays them out.
      if(generated AND path MATCHES "${OBLANTO_QML_CACHE_SOURCE}")
        set(generated FALSE)
      endif()
      if(relative IN_LIST OBLANTO_OWN_UNITS OR generated)
        set_source_files_properties("${path}" TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
      get_source_file_property(skip "${path}" TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
      if(skip)
        continue()
      endif()
      if(mode STREQUAL "GROUP")
        # A merged test executable: each of its batches is checked on its own.
        get_source_file_property(group "${path}" TARGET_DIRECTORY ${target} UNITY_GROUP)
        if(NOT group)
          continue()
        endif()
        if(NOT group IN_LIST groups)
          list(APPEND groups ${group})
          set(files_${group} "")
        endif()
        list(APPEND files_${group} "${path}")
      else()
        list(APPEND files "${path}")
      endif()
    endforeach()
    if(mode STREQUAL "GROUP")
      foreach(group IN LISTS groups)
        _oblanto_json_list(files_json ${files_${group}})
        string(APPEND json "${sep}\n  \"${group}\": ${files_json}")
        set(sep ",")
      endforeach()
    else()
      _oblanto_json_list(files_json ${files})
      string(APPEND json "${sep}\n  \"${target}\": ${files_json}")
      set(sep ",")
    endif()
  endforeach()
  string(APPEND json "\n}\n")
  file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/oblanto_unity.json" CONTENT "${json}" @ONLY)
endfunction()

# A subsystem's model code: plain C++ records and rules, never Qt.
function(oblanto_model_library name)
  oblanto_library(${name} LAYER model QT_FREE ${ARGN})
endfunction()

# oblanto_generate_protobuf(<target> <schema>...): compiles each .proto of the current folder with
# protoc at build time into <target>; its code is included as "<folder under src>/<name>.pb.h".
# The generated code is not ours: built without our warnings and outside the unity batches.
function(oblanto_generate_protobuf target)
  set(out "${PROJECT_BINARY_DIR}/generated/src")
  file(MAKE_DIRECTORY "${out}")
  foreach(proto IN LISTS ARGN)
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}/src" "${CMAKE_CURRENT_SOURCE_DIR}/${proto}")
    string(REGEX REPLACE "\\.proto$" "" stem "${rel}")
    add_custom_command(OUTPUT "${out}/${stem}.pb.cc" "${out}/${stem}.pb.h"
      COMMAND protobuf::protoc "--cpp_out=${out}" -I "${PROJECT_SOURCE_DIR}/src" "${CMAKE_CURRENT_SOURCE_DIR}/${proto}"
      DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${proto}" protobuf::protoc
      COMMENT "Generating the code of ${rel}" VERBATIM)
    target_sources(${target} PRIVATE "${out}/${stem}.pb.cc" "${out}/${stem}.pb.h")
    set_source_files_properties("${out}/${stem}.pb.cc" PROPERTIES COMPILE_OPTIONS "-w"
      SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
  endforeach()
  target_include_directories(${target} SYSTEM PUBLIC "${out}")
endfunction()

# oblanto_subsystem(<name> [USES <subsystem>...] [ONLY <subsystem>...]): the other subsystems <name>
# may use besides base, core and platform, which every subsystem above them may use; ONLY gives
# the whole list instead, for the lowest subsystems (base uses none, platform only base).
function(oblanto_subsystem name)
  cmake_parse_arguments(PARSE_ARGV 1 S "" "" "USES;ONLY")
  # A subsystem uses only ones declared before it: the declarations are the order of the layers,
  # and a circle between subsystems cannot be declared.
  get_property(declared GLOBAL PROPERTY OBLANTO_SUBSYSTEMS)
  foreach(used IN LISTS S_USES S_ONLY)
    if(NOT used IN_LIST declared)
      message(FATAL_ERROR "subsystem ${name} uses ${used}, which is not declared before it in src/CMakeLists.txt")
    endif()
  endforeach()
  if(DEFINED S_ONLY OR "ONLY" IN_LIST ARGN)
    set_property(GLOBAL PROPERTY OBLANTO_SUBSYSTEM_USES_${name} ${S_ONLY})
  else()
    set_property(GLOBAL PROPERTY OBLANTO_SUBSYSTEM_USES_${name} base core platform ${S_USES})
  endif()
  set_property(GLOBAL APPEND PROPERTY OBLANTO_SUBSYSTEMS ${name})
endfunction()

# Adds every immediate sub-folder of the current folder that has a CMakeLists.txt, but those
# named after EXCEPT.
function(oblanto_add_subfolders)
  cmake_parse_arguments(PARSE_ARGV 0 F "" "" "EXCEPT")
  file(GLOB children LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    if(child IN_LIST F_EXCEPT)
      continue()
    endif()
    if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${child}" AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt")
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# The label of a test is the name of the subsystem folder under tests/ that defines it.
function(_oblanto_subsystem_label out)
  file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
  string(REPLACE "/" ";" parts "${rel}")
  list(GET parts 0 label)
  set(${out} "${label}" PARENT_SCOPE)
endfunction()

# Runs a command under a private X server (tests/support/with-xvfb).
set(OBLANTO_WITH_XVFB "${PROJECT_SOURCE_DIR}/tests/support/with-xvfb")
# Runs a command in a network namespace of its own (tests/support/in-own-netns).
set(OBLANTO_IN_OWN_NETNS "${PROJECT_SOURCE_DIR}/tests/support/in-own-netns")
# Runs a command in a mount namespace of its own (tests/support/in-own-mountns).
set(OBLANTO_IN_OWN_MOUNTNS "${PROJECT_SOURCE_DIR}/tests/support/in-own-mountns")

# The source of a test's own main among <sources> (absolute), "" when it has none (GoogleTest's
# main), or "-" when the test cannot share an executable: its main is written in one of its test
# sources, or a source is made by the build.
function(_oblanto_main_source out sources)
  set(main "")
  foreach(source IN LISTS sources)
    if(source MATCHES "^\\$<")
      set(main "-")
      break()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
    cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${source}" generated)
    if(generated)
      set(main "-")
      break()
    endif()
    if(NOT source MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    file(STRINGS "${source}" mains REGEX "^int main\\(")
    if(mains)
      file(STRINGS "${source}" cases REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\(")
      if(cases OR NOT main STREQUAL "")
        set(main "-")
        break()
      endif()
      set(main "${source}")
    endif()
  endforeach()
  set(${out} "${main}" PARENT_SCOPE)
endfunction()

# oblanto_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [ENVIRONMENT ...] [TIMEOUT s] [PREFIX p]
#                  [NO_DISCOVERY] [XVFB] [NETNS] [MOUNTNS] [RUN_SERIAL] [ASAN])
# Builds a GoogleTest executable and registers its cases with CTest, labelled by subsystem; the
# executables of one subsystem that run alike are built as one (oblanto_merge_tests); PREFIX
# goes before each case's name, for a target that runs cases another target runs as well. ASAN
# builds it under AddressSanitizer and UBSan, for sources compiled in once more to catch a read of
# freed memory that a plain build may read back as it was. XVFB runs
# the executable under a private X server (its case listing offscreen) and labels it xvfb. NETNS runs it
# in a network namespace of its own, for tests that send to the sync group; MOUNTNS in a mount
# namespace of its own, for tests that mount a small file system to fill. RUN_SERIAL runs
# each case alone, for a test that times what it hears or sees closer than a busy machine keeps.
function(oblanto_add_test name)
  cmake_parse_arguments(T "NO_DISCOVERY;XVFB;NETNS;MOUNTNS;RUN_SERIAL;ASAN" "TIMEOUT;PREFIX"
    "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  _oblanto_subsystem_label(label)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  # A test of Qt-free libraries alone is labelled model: the code it runs meets, in the player, the
  # locale Qt sets at start, which its own process has only when OBLANTO_TEST_LOCALE names one
  # (scripts/test runs these again under a decimal comma and under Turkish case rules).
  set(qt_free TRUE)
  foreach(lib IN LISTS T_LIBS)
    set(layer "")
    if(TARGET ${lib})
      get_target_property(layer ${lib} OBLANTO_LAYER)
    endif()
    if(layer)
      get_target_property(free ${lib} OBLANTO_QT_FREE)
      if(NOT free)
        set(qt_free FALSE)
      endif()
    elseif(lib MATCHES "^Qt")
      set(qt_free FALSE)
    endif()
  endforeach()
  if(qt_free AND T_LIBS)
    list(APPEND T_LABELS model)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_compile_options(${name} PRIVATE ${OBLANTO_TEST_COMPILE_OPTIONS})
  set_property(GLOBAL APPEND PROPERTY OBLANTO_SHARED_PCH_USERS "${name}:test")
  _oblanto_unity(${name})
  if(T_ASAN)
    target_compile_options(${name} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=all
      -fno-omit-frame-pointer)
    target_link_options(${name} PRIVATE -fsanitize=address,undefined)
    # The shared precompiled headers are built without the sanitizers.
    set_target_properties(${name} PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
    list(APPEND T_ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1")
  endif()
  if(T_XVFB)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${OBLANTO_WITH_XVFB}")
    list(APPEND T_LABELS xvfb)
  elseif(T_NETNS)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${OBLANTO_IN_OWN_NETNS}")
  elseif(T_MOUNTNS)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${OBLANTO_IN_OWN_MOUNTNS}")
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} test_hang_report GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/tests")
  target_compile_definitions(${name} PRIVATE
    OBLANTO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    OBLANTO_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    OBLANTO_BINARY_DIR="${PROJECT_BINARY_DIR}"
    OBLANTO_DEFAULT_CONTENT_DIR="${OBLANTO_DEFAULT_CONTENT_STAGE}")
  set(env "QT_QPA_PLATFORM=offscreen" "OBLANTO_TEST_TIMEOUT=${T_TIMEOUT}" ${T_ENVIRONMENT})
  if(NOT T_NO_DISCOVERY AND NOT T_ASAN)
    _oblanto_main_source(main "${T_SOURCES}")
  endif()
  if(NOT T_NO_DISCOVERY)
    # The properties of the cases found when CTest starts, set on them afterwards: discovery hands
    # its PROPERTIES on as one flat list, which splits list values (several labels or variables).
    set(properties "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
    file(CONFIGURE OUTPUT "${properties}" CONTENT [=[
if(@name@_TESTS)
  set_tests_properties(${@name@_TESTS} PROPERTIES LABELS "@label@;@T_LABELS@" TIMEOUT @T_TIMEOUT@
    ENVIRONMENT "@env@" RUN_SERIAL @T_RUN_SERIAL@)
endif()
]=] @ONLY)
  endif()
  if(NOT T_NO_DISCOVERY AND NOT T_ASAN AND NOT main STREQUAL "-")
    # Its cases are registered with the executable it is merged into, at the end of configuration.
    set_target_properties(${name} PROPERTIES OBLANTO_TEST_MAIN "${main}" OBLANTO_TEST_SUBSYSTEM ${label}
      OBLANTO_TEST_PREFIX "${T_PREFIX}" OBLANTO_TEST_PROPERTIES "${properties}")
    set_property(GLOBAL APPEND PROPERTY OBLANTO_MERGED_TESTS ${name})
  elseif(T_NO_DISCOVERY)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS "${label};${T_LABELS}" TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}"
      RUN_SERIAL ${T_RUN_SERIAL})
  else()
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 30
      TEST_PREFIX "${T_PREFIX}"
      TEST_LIST ${name}_TESTS)
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${properties}")
  endif()
endfunction()

# The properties of a test executable that must be the same for tests to share one: how it is
# compiled and linked and what runs it. Sources, links and dependencies are joined.
set(OBLANTO_MERGED_TEST_SIGNATURE COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FEATURES INCLUDE_DIRECTORIES
  LINK_OPTIONS LINK_DIRECTORIES CROSSCOMPILING_EMULATOR AUTOMOC AUTOUIC AUTORCC DISABLE_PRECOMPILE_HEADERS
  PRECOMPILE_HEADERS POSITION_INDEPENDENT_CODE OBLANTO_TEST_MAIN OBLANTO_TEST_SUBSYSTEM)
set(OBLANTO_MERGED_TEST_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/test_suite_cases.py")
set(OBLANTO_UNITY_BATCH_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/unity_batches.py")

# Test executables of one subsystem that have the same main, run the same way and compile with the
# same flags are built as one: their sources share the compile of the headers and templates they
# use, and one link, where each linked the same libraries again. A case is still its own CTest test
# of its own process, with the name, labels, time-out, environment and working folder its
# declaration gave it: the executable lists its cases with the source each is written in
# (tests/<subsystem>/<first test>_suite_cases.cmake at test time), and each declaration registers
# the cases of its sources. The declared targets stay for what their CMakeLists set on them, and
# are built only on demand. A test whose main is one of its test sources, or that has sources the
# build makes, keeps its executable. Called once every test is declared.
option(OBLANTO_MERGE_TESTS "Build the test executables that run alike as one (oblanto_merge_tests)" ON)
function(oblanto_merge_tests)
  get_property(tests GLOBAL PROPERTY OBLANTO_MERGED_TESTS)
  set(keys "")
  foreach(test IN LISTS tests)
    set(signature "")
    if(NOT OBLANTO_MERGE_TESTS)
      set(signature "alone=${test}\n")
    endif()
    foreach(property IN LISTS OBLANTO_MERGED_TEST_SIGNATURE)
      get_target_property(value ${test} ${property})
      string(APPEND signature "${property}=${value}\n")
    endforeach()
    # The shared precompiled headers it takes, as oblanto_share_precompiled_headers chooses them: a
    # test without Qt shares none with one that has its keyword macros (signals, slots, emit).
    _oblanto_usage(${test} used)
    foreach(lib IN ITEMS spdlog::spdlog Qt6::Quick Qt6::Gui Qt6::Core)
      if(lib IN_LIST used)
        string(APPEND signature "uses=${lib}\n")
      endif()
    endforeach()
    string(APPEND signature "extra=${used_extra}\n")
    # A library imported in the test's own folder is not seen here: such a test keeps its own.
    get_target_property(links ${test} LINK_LIBRARIES)
    foreach(link IN LISTS links)
      if(link MATCHES "::" AND NOT link MATCHES "^\\$<" AND NOT TARGET ${link})
        string(APPEND signature "alone=${test}\n")
      endif()
    endforeach()
    string(MD5 key "${signature}")
    if(NOT key IN_LIST keys)
      list(APPEND keys ${key})
      set(members_${key} "")
    endif()
    list(APPEND members_${key} ${test})
  endforeach()
  foreach(key IN LISTS keys)
    _oblanto_merge_test_group("${members_${key}}")
  endforeach()
endfunction()

# Builds <members> as one executable, named after the first, with a _suite suffix (a member alone
# keeps its own), and registers their cases.
function(_oblanto_merge_test_group members)
  list(GET members 0 first)
  list(LENGTH members count)
  get_target_property(first_dir ${first} SOURCE_DIR)
  get_target_property(first_bin ${first} BINARY_DIR)
  # Sources by member, absolute; a source two members share is compiled once and its cases go to
  # the first.
  set(all_sources "")
  set(member_args "")
  foreach(member IN LISTS members)
    get_target_property(sources ${member} SOURCES)
    get_target_property(dir ${member} SOURCE_DIR)
    set(own "")
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${dir}" NORMALIZE)
      if(NOT source IN_LIST all_sources)
        list(APPEND all_sources "${source}")
        list(APPEND own "${source}")
      endif()
    endforeach()
    set(own_${member} "${own}")
  endforeach()
  if(count EQUAL 1)
    set(suite ${first})
  else()
    set(suite ${first}_suite)
    add_executable(${suite} ${all_sources})
    foreach(property IN LISTS OBLANTO_MERGED_TEST_SIGNATURE)
      get_target_property(value ${first} ${property})
      if(NOT value STREQUAL "value-NOTFOUND" AND NOT property MATCHES "^OBLANTO_")
        set_property(TARGET ${suite} PROPERTY ${property} "${value}")
      endif()
    endforeach()
    set_target_properties(${suite} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${first_bin}")
    get_property(pch_users GLOBAL PROPERTY OBLANTO_SHARED_PCH_USERS)
    get_property(unity_targets GLOBAL PROPERTY OBLANTO_UNITY_TARGETS)
    foreach(member IN LISTS members)
      get_target_property(links ${member} LINK_LIBRARIES)
      get_target_property(depends ${member} MANUALLY_ADDED_DEPENDENCIES)
      target_link_libraries(${suite} PRIVATE ${links})
      if(depends)
        add_dependencies(${suite} ${depends})
      endif()
      # Built only when asked for; not a user of the shared headers, nor checked as a unity target.
      set_target_properties(${member} PROPERTIES EXCLUDE_FROM_ALL ON)
      list(REMOVE_ITEM pch_users "${member}:test")
      list(REMOVE_ITEM unity_targets ${member})
    endforeach()
    list(APPEND pch_users "${suite}:test")
    set_property(GLOBAL PROPERTY OBLANTO_SHARED_PCH_USERS "${pch_users}")
    set_property(GLOBAL PROPERTY OBLANTO_UNITY_TARGETS "${unity_targets}")
    if(OBLANTO_UNITY_BUILD)
      _oblanto_unity(${suite})
      _oblanto_batch_members(${suite} "${members}")
    endif()
  endif()
  # The cases of each member, found when CTest starts (after a build of the executable).
  get_target_property(emulator ${first} CROSSCOMPILING_EMULATOR)
  if(NOT emulator)
    set(emulator "")
  endif()
  set(cases "${first_bin}/${suite}_cases.cmake")
  string(CONCAT script "set(suite [==[$<TARGET_FILE:${suite}>]==])\n"
    "if(NOT EXISTS \"\${suite}\")\n  add_test(${suite}_NOT_BUILT ${suite}_NOT_BUILT)\n  return()\nendif()\n")
  if(count GREATER 1)
    set(args "")
    foreach(member IN LISTS members)
      list(APPEND args --member ${member} ${own_${member}})
    endforeach()
    list(JOIN args "]==] [==[" args)
    string(APPEND script
      "if(NOT EXISTS [==[${cases}]==] OR NOT [==[${cases}]==] IS_NEWER_THAN \"\${suite}\")\n"
      "  execute_process(COMMAND python3 [==[${OBLANTO_MERGED_TEST_SCRIPT}]==] --root [==[${PROJECT_SOURCE_DIR}]==]\n"
      "    --out [==[${cases}]==] --run [==[${emulator}]==] \"\${suite}\" [==[${args}]==] RESULT_VARIABLE failed)\n"
      "  if(failed)\n    add_test(${suite}_cases_NOT_LISTED ${suite}_cases_NOT_LISTED)\n    return()\n  endif()\n"
      "endif()\ninclude([==[${cases}]==])\n")
  endif()
  foreach(member IN LISTS members)
    get_target_property(bin ${member} BINARY_DIR)
    get_target_property(prefix ${member} OBLANTO_TEST_PREFIX)
    get_target_property(properties ${member} OBLANTO_TEST_PROPERTIES)
    set(tests_file "${bin}/${member}_tests.cmake")
    # CTest reads these without the policies of the project: no constants in conditions.
    if(count GREATER 1)
      set(filter "\${cases_${member}}")
      set(newer "NOT [==[${tests_file}]==] IS_NEWER_THAN [==[${cases}]==] OR ")
    else()
      set(filter "")
      set(newer "")
    endif()
    string(APPEND script
      "if(NOT \"${filter}\" STREQUAL \"\" OR \"${count}\" STREQUAL \"1\")\n"
      "  if(NOT EXISTS [==[${tests_file}]==] OR ${newer}NOT [==[${tests_file}]==] IS_NEWER_THAN \"\${suite}\" OR\n"
      "     NOT [==[${tests_file}]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")\n"
      "    include(\"${_GOOGLETEST_DISCOVER_TESTS_SCRIPT}\")\n"
      "    gtest_discover_tests_impl(TEST_EXECUTABLE \"\${suite}\" TEST_EXECUTOR [==[${emulator}]==]\n"
      "      TEST_WORKING_DIR [==[${bin}]==] TEST_EXTRA_ARGS \"\" TEST_PROPERTIES \"\" TEST_PREFIX [==[${prefix}]==]\n"
      "      TEST_SUFFIX \"\" TEST_FILTER \"${filter}\" NO_PRETTY_TYPES FALSE NO_PRETTY_VALUES FALSE\n"
      "      TEST_LIST ${member}_TESTS CTEST_FILE [==[${tests_file}]==] TEST_DISCOVERY_TIMEOUT 30 TEST_XML_OUTPUT_DIR \"\")\n"
      "  endif()\n  include([==[${tests_file}]==])\nendif()\ninclude([==[${properties}]==])\n")
  endforeach()
  if(count GREATER 1)
    string(APPEND script "if(cases_left_over)\n"
      "  add_test(${suite}_cases_of_no_test sh -c \"echo 'cases written in no test source:' \$0; exit 1\" \"\${cases_left_over}\")\n"
      "endif()\n")
  endif()
  set(include "${first_bin}/${suite}_include.cmake")
  file(GENERATE OUTPUT "${include}" CONTENT "${script}")
  set_property(DIRECTORY "${first_dir}" APPEND PROPERTY TEST_INCLUDE_FILES "${include}")
endfunction()

# Puts the sources of <members> of <suite> in unity batches, each member's together, two members in
# one batch only where no name local to a source of one meets one of the other
# (cmake/unity_batches.py, with the unity_units test's reading of the sources); without Python or
# ctags, each member in a batch of its own.
function(_oblanto_batch_members suite members)
  set(args "")
  foreach(member IN LISTS members)
    set(sources "")
    foreach(source IN LISTS own_${member})
      cmake_path(RELATIVE_PATH source BASE_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE relative)
      if(source MATCHES "\\.(cpp|cc|cxx)$" AND NOT relative IN_LIST OBLANTO_OWN_UNITS)
        list(APPEND sources "${source}")
      endif()
    endforeach()
    set(batched_${member} "${sources}")
    list(APPEND args --member ${member} ${sources})
  endforeach()
  set(batches "")
  find_package(Python3 COMPONENTS Interpreter QUIET)
  if(Python3_FOUND)
    execute_process(COMMAND "${Python3_EXECUTABLE}" "${OBLANTO_UNITY_BATCH_SCRIPT}" --root "${PROJECT_SOURCE_DIR}" ${args}
      OUTPUT_VARIABLE batches RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(failed)
      set(batches "")
    endif()
  endif()
  set_target_properties(${suite} PROPERTIES UNITY_BUILD_MODE GROUP)
  set(index 0)
  foreach(member IN LISTS members)
    set(batch ${index})
    if(batches)
      list(GET batches ${index} batch)
    endif()
    foreach(source IN LISTS batched_${member})
      set_source_files_properties("${source}" TARGET_DIRECTORY ${suite} PROPERTIES UNITY_GROUP ${suite}_${batch})
    endforeach()
    math(EXPR index "${index} + 1")
  endforeach()
endfunction()

# oblanto_add_fuzzer(<name> SOURCES <file>... [INSTRUMENT <library>...] [LIBS <library>...])
# A libFuzzer target (fuzz preset only, in build/fuzz/fuzz/; scripts/fuzz runs it): its SOURCES
# and the sources of the INSTRUMENT libraries are compiled into it with coverage, AddressSanitizer
# and UBSan; LIBS are linked as they are built (never an INSTRUMENT library itself, whose symbols
# the target already has).
function(oblanto_add_fuzzer name)
  if(NOT OBLANTO_BUILD_FUZZERS)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 F "" "" "SOURCES;INSTRUMENT;LIBS")
  set(sources)
  foreach(library IN LISTS F_INSTRUMENT)
    get_target_property(library_sources ${library} SOURCES)
    get_target_property(library_dir ${library} SOURCE_DIR)
    list(TRANSFORM library_sources PREPEND "${library_dir}/" REGEX "^[^/]")
    list(APPEND sources ${library_sources})
  endforeach()
  add_executable(${name} ${F_SOURCES} ${sources})
  # The sources of each instrumented library compile as one unit, as they share a batch in every
  # other build (the `unity_units` test); those kept out of the batches stay alone here too.
  if(OBLANTO_UNITY_BUILD)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    foreach(library IN LISTS F_INSTRUMENT)
      get_target_property(library_sources ${library} SOURCES)
      get_target_property(library_dir ${library} SOURCE_DIR)
      foreach(source IN LISTS library_sources)
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${library_dir}" NORMALIZE OUTPUT_VARIABLE path)
        cmake_path(RELATIVE_PATH path BASE_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE relative)
        if(path MATCHES "\\.(cpp|cc|cxx)$" AND NOT relative IN_LIST OBLANTO_OWN_UNITS)
          set_source_files_properties("${path}" TARGET_DIRECTORY ${name} PROPERTIES UNITY_GROUP ${library})
        endif()
      endforeach()
    endforeach()
  endif()
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  # The fuzzer and the code it instruments are optimised, so that each run tries many inputs; the
  # libraries it only links are built as the preset says (the fuzz preset: unoptimised, a fraction
  # of the compile).
  target_compile_options(${name} PRIVATE -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  set_target_properties(${name} PROPERTIES AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/fuzz")
endfunction()

# oblanto_add_script_test(<name> COMMAND ... [LABELS ...] [ENVIRONMENT ...] [TIMEOUT s] [XVFB])
# A test that is a script or a command (end-to-end runs, outside checkers). XVFB runs it under a
# private X server and labels it xvfb.
function(oblanto_add_script_test name)
  cmake_parse_arguments(T "XVFB" "TIMEOUT" "COMMAND;LABELS;ENVIRONMENT;FIXTURES_REQUIRED" ${ARGN})
  _oblanto_subsystem_label(label)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(T_XVFB)
    list(PREPEND T_COMMAND "${OBLANTO_WITH_XVFB}")
    list(APPEND T_LABELS xvfb)
  endif()
  add_test(NAME ${name} COMMAND ${T_COMMAND})
  # A script that cannot run here (no root, no namespaces) exits with 77: it shows as skipped, not
  # as passed.
  set_tests_properties(${name} PROPERTIES LABELS "${label};${T_LABELS}" TIMEOUT ${T_TIMEOUT} SKIP_RETURN_CODE 77
    ENVIRONMENT "OBLANTO_SOURCE_DIR=${PROJECT_SOURCE_DIR};OBLANTO_BINARY_DIR=${PROJECT_BINARY_DIR};${T_ENVIRONMENT}")
  if(T_FIXTURES_REQUIRED)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "${T_FIXTURES_REQUIRED}")
  endif()
endfunction()

# oblanto_add_benchmark(<name> SOURCES ... [LIBS ...]): built by default, run on demand.
function(oblanto_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  set_property(GLOBAL APPEND PROPERTY OBLANTO_SHARED_PCH_USERS "${name}:lib")
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark_main Threads::Threads)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/bench")
  target_compile_definitions(${name} PRIVATE OBLANTO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    OBLANTO_DEFAULT_CONTENT_DIR="${OBLANTO_DEFAULT_CONTENT_STAGE}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bench")
  # As a test's: a benchmark's moc file is mostly empty, and loading the precompiled headers took
  # it a second where parsing it takes nothing.
  set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp"
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()


# Every target (in link order) that <target> reaches through its links, ours and imported ones.
function(_oblanto_collect_links target out)
  set(seen "${${out}}")
  get_target_property(links ${target} LINK_LIBRARIES)
  get_target_property(ilinks ${target} INTERFACE_LINK_LIBRARIES)
  foreach(lib IN LISTS links ilinks)
    if(lib MATCHES "^\\$<" OR lib STREQUAL "" OR lib MATCHES "-NOTFOUND$")
      continue()
    endif()
    if(NOT lib IN_LIST seen)
      list(APPEND seen ${lib})
      if(TARGET ${lib})
        get_target_property(imported ${lib} IMPORTED)
        if(NOT imported)
          _oblanto_collect_links(${lib} seen)
        endif()
      endif()
    endif()
  endforeach()
  set(${out} "${seen}" PARENT_SCOPE)
endfunction()

# The libraries of src/ that <target> names in its own links; with PUBLIC, only those it passes on.
function(_oblanto_own_links target scope out)
  set(libs "")
  get_property(ours GLOBAL PROPERTY OBLANTO_LIBRARIES)
  get_target_property(ilinks ${target} INTERFACE_LINK_LIBRARIES)
  if(scope STREQUAL "PUBLIC")
    set(candidates ${ilinks})
  else()
    get_target_property(links ${target} LINK_LIBRARIES)
    set(candidates ${links} ${ilinks})
  endif()
  foreach(lib IN LISTS candidates)
    if(lib IN_LIST ours AND NOT lib IN_LIST libs)
      list(APPEND libs ${lib})
    endif()
  endforeach()
  set(${out} "${libs}" PARENT_SCOPE)
endfunction()

# The known exceptions, as "<from>;<to>" pairs in ${out}.
function(_oblanto_known_violations out)
  set(file "${PROJECT_SOURCE_DIR}/cmake/known_layer_violations.txt")
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
  set(edges "")
  if(EXISTS "${file}")
    file(STRINGS "${file}" lines)
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "#.*" "" line "${line}")
      if(line MATCHES "^[ \t]*([A-Za-z0-9_]+)[ \t]*->[ \t]*([A-Za-z0-9_]+)[ \t]*$")
        list(APPEND edges "${CMAKE_MATCH_1}->${CMAKE_MATCH_2}")
      elseif(NOT line MATCHES "^[ \t]*$")
        message(FATAL_ERROR "${file}: '${line}' is not '<library> -> <library>'")
      endif()
    endforeach()
  endif()
  set(${out} "${edges}" PARENT_SCOPE)
endfunction()

# Why the link <from> -> <to> breaks the layering, or "" when it does not.
function(_oblanto_link_fault from to out)
  set(fault "")
  get_target_property(from_layer ${from} OBLANTO_LAYER)
  get_target_property(to_layer ${to} OBLANTO_LAYER)
  get_target_property(from_sub ${from} OBLANTO_SUBSYSTEM)
  get_target_property(to_sub ${to} OBLANTO_SUBSYSTEM)
  list(FIND OBLANTO_LAYERS ${from_layer} from_rank)
  list(FIND OBLANTO_LAYERS ${to_layer} to_rank)
  get_property(uses GLOBAL PROPERTY OBLANTO_SUBSYSTEM_USES_${from_sub})
  if(to_layer STREQUAL "app")
    set(fault "only the program links the app layer")
  elseif(to_rank GREATER from_rank)
    set(fault "layer ${from_layer} may not use layer ${to_layer}")
  elseif(NOT to_sub STREQUAL from_sub AND NOT to_sub IN_LIST uses)
    set(fault "subsystem ${from_sub} does not use ${to_sub} (src/CMakeLists.txt)")
  endif()
  set(${out} "${fault}" PARENT_SCOPE)
endfunction()

# The libraries and programs defined under <dir>, recursively.
function(_oblanto_targets_under dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _oblanto_targets_under("${sub}" more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} "${targets}" PARENT_SCOPE)
endfunction()

function(_oblanto_json_list out)
  set(items "")
  foreach(item IN LISTS ARGN)
    list(APPEND items "\"${item}\"")
  endforeach()
  list(JOIN items ", " joined)
  set(${out} "[${joined}]" PARENT_SCOPE)
endfunction()

# Writes the layers, the subsystems' uses and every src/ target's folder, sources and links for the
# include check (tests/layers).
function(_oblanto_write_layer_map)
  get_property(ours GLOBAL PROPERTY OBLANTO_LIBRARIES)
  get_property(subsystems GLOBAL PROPERTY OBLANTO_SUBSYSTEMS)
  _oblanto_json_list(layers ${OBLANTO_LAYERS})
  set(json "{\n  \"layers\": ${layers},\n  \"subsystems\": {")
  set(sep "")
  foreach(sub IN LISTS subsystems)
    get_property(uses GLOBAL PROPERTY OBLANTO_SUBSYSTEM_USES_${sub})
    _oblanto_json_list(uses_json ${uses})
    string(APPEND json "${sep}\n    \"${sub}\": ${uses_json}")
    set(sep ",")
  endforeach()
  string(APPEND json "\n  },\n  \"targets\": {")
  _oblanto_targets_under("${PROJECT_SOURCE_DIR}/src" targets)
  set(sep "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(target IN_LIST ours)
      get_target_property(layer ${target} OBLANTO_LAYER)
      get_target_property(sub ${target} OBLANTO_SUBSYSTEM)
      get_target_property(qt_free ${target} OBLANTO_QT_FREE)
      set(kind library)
    elseif(type STREQUAL "EXECUTABLE")
      set(kind program)
      set(layer app)
      set(sub app)
      set(qt_free FALSE)
    else()
      continue()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    set(files "")
    foreach(source IN LISTS sources)
      if(source MATCHES "^\\$<")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${dir}" NORMALIZE OUTPUT_VARIABLE source)
      list(APPEND files "${source}")
    endforeach()
    _oblanto_own_links(${target} ALL links)
    _oblanto_own_links(${target} PUBLIC public_links)
    _oblanto_json_list(files_json ${files})
    _oblanto_json_list(links_json ${links})
    _oblanto_json_list(public_json ${public_links})
    if(qt_free)
      set(qt_free true)
    else()
      set(qt_free false)
    endif()
    string(APPEND json "${sep}\n    \"${target}\": {\"kind\": \"${kind}\", \"layer\": \"${layer}\", \"subsystem\": \"${sub}\", "
      "\"qt_free\": ${qt_free}, \"dir\": \"${dir}\",\n      \"links\": ${links_json}, \"public_links\": ${public_json},\n"
      "      \"sources\": ${files_json}}")
    set(sep ",")
  endforeach()
  string(APPEND json "\n  }\n}\n")
  file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/oblanto_layers.json" CONTENT "${json}" @ONLY)
endfunction()

# Fails the configuration on a link that breaks the layering and is not a known exception.
function(oblanto_check_layers)
  get_property(ours GLOBAL PROPERTY OBLANTO_LIBRARIES)
  _oblanto_known_violations(known)
  set(faults "")
  foreach(lib IN LISTS ours)
    get_target_property(sub ${lib} OBLANTO_SUBSYSTEM)
    get_property(declared GLOBAL PROPERTY OBLANTO_SUBSYSTEMS)
    if(NOT sub IN_LIST declared)
      list(APPEND faults "library ${lib}: subsystem ${sub} is not declared in src/CMakeLists.txt")
    endif()
    get_target_property(qt_free ${lib} OBLANTO_QT_FREE)
    if(qt_free)
      set(all "")
      _oblanto_collect_links(${lib} all)
      foreach(reached IN LISTS all)
        if(reached MATCHES "^Qt[0-9]*::" AND NOT "${lib}->${reached}" IN_LIST known)
          list(APPEND faults "Qt-free library ${lib} reaches ${reached}")
        endif()
      endforeach()
    endif()
    _oblanto_own_links(${lib} ALL links)
    foreach(to IN LISTS links)
      _oblanto_link_fault(${lib} ${to} fault)
      if(fault AND NOT "${lib}->${to}" IN_LIST known)
        list(APPEND faults "${lib} links ${to}: ${fault}")
      endif()
    endforeach()
  endforeach()
  if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "layering:\n  ${text}\n(a known exception goes in cmake/known_layer_violations.txt)")
  endif()
  _oblanto_write_layer_map()
  # After Qt's own deferred steps, which add the QML modules' generated sources.
  cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL _oblanto_settle_unity)
endfunction()
