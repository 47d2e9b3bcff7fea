# Helpers that keep every subsystem's CMakeLists short and the layering honest.

set_property(GLOBAL PROPERTY OBLANTO_MODEL_LIBRARIES "")

# A model-layer library: plain C++, never Qt. Checked at the end of configuration.
function(oblanto_model_library name)
  add_library(${name} ${ARGN})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  set_property(GLOBAL APPEND PROPERTY OBLANTO_MODEL_LIBRARIES ${name})
endfunction()

# A service or view library (may use Qt).
function(oblanto_library name)
  add_library(${name} ${ARGN})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
endfunction()

# Adds every immediate sub-folder of the current folder that has a CMakeLists.txt.
function(oblanto_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT children)
  foreach(child IN LISTS children)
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

# oblanto_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [ENVIRONMENT ...] [TIMEOUT s] [NO_DISCOVERY])
# Builds a GoogleTest executable and registers its cases with CTest, labelled by subsystem.
function(oblanto_add_test name)
  cmake_parse_arguments(T "NO_DISCOVERY" "TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  _oblanto_subsystem_label(label)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/tests")
  target_compile_definitions(${name} PRIVATE
    OBLANTO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    OBLANTO_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    OBLANTO_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(env "QT_QPA_PLATFORM=offscreen" ${T_ENVIRONMENT})
  if(T_NO_DISCOVERY)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS "${label};${T_LABELS}" TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}")
  else()
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 30
      PROPERTIES LABELS "${label};${T_LABELS}" TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}")
  endif()
endfunction()

# oblanto_add_script_test(<name> COMMAND ... [LABELS ...] [ENVIRONMENT ...] [TIMEOUT s])
# A test that is a script or a command (end-to-end runs, outside checkers).
function(oblanto_add_script_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "COMMAND;LABELS;ENVIRONMENT;FIXTURES_REQUIRED" ${ARGN})
  _oblanto_subsystem_label(label)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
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
  target_compile_definitions(${name} PRIVATE OBLANTO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bench")
endfunction()

# A model library must not reach Qt, directly or through another of our libraries.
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

function(oblanto_check_layers)
  get_property(models GLOBAL PROPERTY OBLANTO_MODEL_LIBRARIES)
  foreach(model IN LISTS models)
    set(all "")
    _oblanto_collect_links(${model} all)
    foreach(lib IN LISTS all)
      if(lib MATCHES "^Qt[0-9]*::")
        message(FATAL_ERROR "model library ${model} links ${lib}: the model layer must stay free of Qt")
      endif()
    endforeach()
  endforeach()
endfunction()
