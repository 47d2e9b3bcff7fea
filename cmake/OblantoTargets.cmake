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
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  set_target_properties(${name} PROPERTIES OBLANTO_LAYER ${L_LAYER} OBLANTO_SUBSYSTEM ${L_SUBSYSTEM}
    OBLANTO_QT_FREE ${L_QT_FREE})
  if(L_QT_FREE)
    set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  endif()
  set_property(GLOBAL APPEND PROPERTY OBLANTO_LIBRARIES ${name})
endfunction()

# oblanto_precompile_headers(<target> [<header>...]): the headers most sources of a Qt-heavy library
# include, compiled once for the library instead of once a source (most of a source's build time).
set(OBLANTO_COMMON_HEADERS <QObject> <QPointer> <QString> <QTimer> <QUrl> <fmt/core.h> <nlohmann/json.hpp>
  <algorithm> <chrono> <functional> <map> <memory> <mutex> <optional> <string> <vector>)
function(oblanto_precompile_headers target)
  target_precompile_headers(${target} PRIVATE ${OBLANTO_COMMON_HEADERS} ${ARGN})
endfunction()

# A subsystem's model code: plain C++ records and rules, never Qt.
function(oblanto_model_library name)
  oblanto_library(${name} LAYER model QT_FREE ${ARGN})
endfunction()

# oblanto_subsystem(<name> [USES <subsystem>...] [ONLY <subsystem>...]): the other subsystems <name>
# may use besides base, core and platform, which every subsystem above them may use; ONLY gives
# the whole list instead, for the lowest subsystems (base uses none, platform only base).
function(oblanto_subsystem name)
  cmake_parse_arguments(PARSE_ARGV 1 S "" "" "USES;ONLY")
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

# oblanto_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [ENVIRONMENT ...] [TIMEOUT s] [NO_DISCOVERY]
#                  [XVFB] [RUN_SERIAL])
# Builds a GoogleTest executable and registers its cases with CTest, labelled by subsystem. XVFB runs
# the executable (its case listing too) under a private X server and labels it xvfb. RUN_SERIAL runs
# each case alone, for a test that times what it hears or sees closer than a busy machine keeps.
function(oblanto_add_test name)
  cmake_parse_arguments(T "NO_DISCOVERY;XVFB;RUN_SERIAL" "TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  _oblanto_subsystem_label(label)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  if(T_XVFB)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${OBLANTO_WITH_XVFB}")
    list(APPEND T_LABELS xvfb)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} test_hang_report GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/tests")
  target_compile_definitions(${name} PRIVATE
    OBLANTO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    OBLANTO_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    OBLANTO_BINARY_DIR="${PROJECT_BINARY_DIR}"
    OBLANTO_DEFAULT_CONTENT_DIR="${OBLANTO_DEFAULT_CONTENT_STAGE}")
  set(env "QT_QPA_PLATFORM=offscreen" "OBLANTO_TEST_TIMEOUT=${T_TIMEOUT}" ${T_ENVIRONMENT})
  if(T_NO_DISCOVERY)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS "${label};${T_LABELS}" TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}"
      RUN_SERIAL ${T_RUN_SERIAL})
  else()
    # Discovery hands its PROPERTIES on as one flat list, which splits list values (several labels
    # or variables); the properties are set on the discovered cases afterwards instead.
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 30
      TEST_LIST ${name}_TESTS)
    set(properties "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
    file(CONFIGURE OUTPUT "${properties}" CONTENT [=[
if(@name@_TESTS)
  set_tests_properties(${@name@_TESTS} PROPERTIES LABELS "@label@;@T_LABELS@" TIMEOUT @T_TIMEOUT@
    ENVIRONMENT "@env@" RUN_SERIAL @T_RUN_SERIAL@)
endif()
]=] @ONLY)
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${properties}")
  endif()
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
  set_tests_properties(${name} PROPERTIES LABELS "${label};${T_LABELS}" TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "OBLANTO_SOURCE_DIR=${PROJECT_SOURCE_DIR};OBLANTO_BINARY_DIR=${PROJECT_BINARY_DIR};${T_ENVIRONMENT}")
  if(T_FIXTURES_REQUIRED)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "${T_FIXTURES_REQUIRED}")
  endif()
endfunction()

# oblanto_add_benchmark(<name> SOURCES ... [LIBS ...]): built by default, run on demand.
function(oblanto_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark_main Threads::Threads)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/bench")
  target_compile_definitions(${name} PRIVATE OBLANTO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    OBLANTO_DEFAULT_CONTENT_DIR="${OBLANTO_DEFAULT_CONTENT_STAGE}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bench")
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
endfunction()
