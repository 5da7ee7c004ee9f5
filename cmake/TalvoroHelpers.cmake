# talvoro_add_library(<name> [STATIC|INTERFACE] SOURCES ... [DEPS ...] [PCH_JSON] [PCH_WX] [PCH_STD])
#   One library of an area. DEPS are linked PUBLIC. PCH_* add precompiled
#   headers; PCH_STD, for sources that use no JSON, the one without it.
function(talvoro_add_library name)
  cmake_parse_arguments(A "INTERFACE;PCH_JSON;PCH_WX;PCH_STD" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(A_INTERFACE)
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE talvoro_options ${A_DEPS})
    return()
  endif()
  if(TALVORO_SHARED_LIBS)
    add_library(${name} SHARED ${A_SOURCES})
  else()
    add_library(${name} STATIC ${A_SOURCES})
  endif()
  target_link_libraries(${name} PUBLIC talvoro_options ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  # In the debug builds a library without a header of its own takes the JSON
  # one (see _talvoro_pch_debug_default).
  _talvoro_pch_debug_default(A_PCH_JSON "${A_PCH_WX}" "${A_PCH_STD}")
  _talvoro_pch(${name} talvoro_pch "${A_PCH_JSON}" "${A_PCH_WX}" "${A_PCH_STD}")
endfunction()

# _talvoro_pch_debug_default(<json variable> <wx> <std>)
#   In the debug builds (where the JSON code is compiled once) every library
#   and program that asks for no precompiled header gets the JSON one: most of
#   their sources include the JSON library through our own headers, and
#   without the header each of them parses it and compiles its own copy of
#   the JSON code; a source that includes none of it loads the header in
#   about the time it otherwise spends on the formatting library's header,
#   which the precompiled one holds too. A folder that sets
#   TALVORO_NO_DEFAULT_PCH keeps its targets without.
#   A target whose sources include no JSON asks for PCH_STD instead: the
#   JSON library's header alone makes every source instantiate the reader
#   behind its `_json` literal (about a second of CPU each; the compiled
#   copy does not spare it, as the literal is defined inline), so such
#   sources take the formatting library's header, the standard headers the
#   JSON one brings and, for tests, GoogleTest.
macro(_talvoro_pch_debug_default json_var wx std)
  if(TALVORO_JSON_INSTANCES AND NOT "${wx}" AND NOT "${std}" AND NOT TALVORO_NO_DEFAULT_PCH)
    set(${json_var} TRUE)
  endif()
endmacro()

# talvoro_library_binding(<source> ...)
#   Sources of the current folder that only bind a header-only dependency's
#   templates and hold no rules of ours (those stay in other files) are
#   compiled with AddressSanitizer alone: the undefined-behaviour checks on
#   the dependency's instantiated templates cost more than half of such a
#   source's compile time and would guard only the dependency's own code.
#   Their heap accesses are checked through calls rather than inlined checks
#   (the same checks, compiled in less time). Each is compiled on its own,
#   outside the batches.
function(talvoro_library_binding)
  if(TALVORO_SANITIZE)
    set_source_files_properties(${ARGN} PROPERTIES
      COMPILE_OPTIONS "-fno-sanitize=undefined;--param=asan-instrumentation-with-call-threshold=0"
      SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()

# talvoro_unity_together(<target> <source> ...)
#   In the batched build, these sources of <target> join the batch of the
#   last of them: sources that instantiate the same heavy templates of a
#   header-only dependency then pay for them once. The target's other
#   sources keep the batches they would have had. The batches are made once
#   the folder's CMakeLists.txt has added all its sources.
function(talvoro_unity_together target)
  if(TALVORO_UNITY)
    set_property(TARGET ${target} PROPERTY TALVORO_UNITY_TOGETHER ${ARGN})
    # The deferred call reads its arguments when it runs: pass the name as text.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _talvoro_unity_groups [[${target}]])")
  endif()
endfunction()

function(_talvoro_unity_groups target)
  get_target_property(together ${target} TALVORO_UNITY_TOGETHER)
  get_target_property(sources ${target} SOURCES)
  get_target_property(size ${target} UNITY_BUILD_BATCH_SIZE)
  if(NOT size OR size LESS 1)
    set(size 1000000)  # one batch for all
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
  set(index 0)
  set(last 0)
  foreach(source IN LISTS sources)
    get_source_file_property(skip ${source} SKIP_UNITY_BUILD_INCLUSION)
    if(source MATCHES "\\.(cpp|cxx|cc)$" AND NOT skip)
      math(EXPR batch "${index} / ${size}")
      set_source_files_properties(${source} PROPERTIES UNITY_GROUP batch${batch})
      if(source IN_LIST together)
        set(last ${batch})
      endif()
      math(EXPR index "${index} + 1")
    endif()
  endforeach()
  set_source_files_properties(${together} PROPERTIES UNITY_GROUP batch${last})
endfunction()

# talvoro_add_module(<name> SOURCES ... [LIBS ...])
#   A library the program opens when it first needs it (base/module.h) and
#   never links, installed beside the program and listed in the global
#   property TALVORO_MODULES. Only its entry point is seen
#   from outside; our static libraries it takes in (listed in LIBS with their
#   own of ours) are built position-independent for it.
function(talvoro_add_module name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${A_SOURCES})
  target_link_libraries(${name} PRIVATE talvoro_options ${A_LIBS})
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${name} PRIVATE -Wl,--no-undefined -Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/module.map)
  foreach(lib IN LISTS A_LIBS)
    if(TARGET ${lib})
      get_target_property(type ${lib} TYPE)
      if(type STREQUAL "STATIC_LIBRARY")
        set_target_properties(${lib} PROPERTIES POSITION_INDEPENDENT_CODE ON)
      endif()
    endif()
  endforeach()
  install(TARGETS ${name} LIBRARY DESTINATION bin)
  # Every module, for whatever installs the program the way this does.
  set_property(GLOBAL APPEND PROPERTY TALVORO_MODULES ${name})
endfunction()

# talvoro_module_path(<target> <module> <definition>)
#   The module's path in the build folder as the text <definition> for
#   <target>, which opens the module from there when it is not installed;
#   the module is built whenever <target> is.
function(talvoro_module_path target module definition)
  target_compile_definitions(${target} PRIVATE ${definition}="$<TARGET_FILE:${module}>")
  add_dependencies(${target} ${module})
endfunction()

# talvoro_add_executable(<name> SOURCES ... [DEPS ...])
function(talvoro_add_executable name)
  cmake_parse_arguments(A "PCH_JSON;PCH_WX;PCH_STD" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE talvoro_options ${A_DEPS})
  _talvoro_pch_debug_default(A_PCH_JSON "${A_PCH_WX}" "${A_PCH_STD}")
  _talvoro_pch(${name} talvoro_pch "${A_PCH_JSON}" "${A_PCH_WX}" "${A_PCH_STD}")
endfunction()

# talvoro_add_test(<name> SOURCES ... [LIBS ...] [GUI] [DBUS] [PCH_JSON] [PCH_WX]
#                  [PCH_VIEWS] [PCH_STD] [TIMEOUT seconds] [ENV VAR=value ...])
#   One GoogleTest program, one CTest entry. GUI tests run under xvfb-run and
#   one at a time (they share the display lock); DBUS tests in their own
#   dbus-run-session with a private runtime folder. PCH_VIEWS: the program
#   is built on tests/support/service_fixture.h or view_fixture.h (see
#   talvoro_pch_test_views in tests/CMakeLists.txt).
function(talvoro_add_test name)
  cmake_parse_arguments(A "GUI;DBUS;PCH_JSON;PCH_WX;PCH_VIEWS;PCH_STD" "TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  set(pch)
  if(A_PCH_VIEWS)
    set(pch PCH_VIEWS)
  elseif(A_PCH_WX)
    set(pch PCH_WX)
  elseif(A_PCH_JSON)
    set(pch PCH_JSON)
  elseif(A_PCH_STD)
    set(pch PCH_STD)
  endif()
  talvoro_add_test_program(${name} SOURCES ${A_SOURCES} LIBS ${A_LIBS} ${pch})
  set(run)
  if(A_GUI)
    list(APPEND run GUI)
  endif()
  if(A_DBUS)
    list(APPEND run DBUS)
  endif()
  if(A_TIMEOUT)
    list(APPEND run TIMEOUT ${A_TIMEOUT})
  endif()
  talvoro_add_test_run(${name} PROGRAM ${name} ${run} ENV ${A_ENV})
endfunction()

# talvoro_add_view_test(<name> SOURCES ... [LIBS ...] [ATSPI] [TIMEOUT seconds]
#                       [ENV VAR=value ...])
#   A GUI test of views against the local service over every service of the
#   context's test stand-ins (PEOPLE_TEST_SERVICES, set in tests/CMakeLists.txt),
#   on the toolkit's test application, with GSettings kept in memory. ATSPI:
#   it reads the views over the accessibility bus, in its own D-Bus session,
#   with the probe tests/kit/atspi_probe.py.
function(talvoro_add_view_test name)
  cmake_parse_arguments(A "ATSPI" "TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  set(run GUI)
  set(env GSETTINGS_BACKEND=memory ${A_ENV})
  if(A_ATSPI)
    list(APPEND run DBUS)
    list(APPEND env TALVORO_ATSPI_PROBE=${CMAKE_SOURCE_DIR}/tests/kit/atspi_probe.py)
  endif()
  if(A_TIMEOUT)
    list(APPEND run TIMEOUT ${A_TIMEOUT})
  endif()
  talvoro_add_test(${name}
    SOURCES ${CMAKE_SOURCE_DIR}/tests/kit/gui_app.cpp ${A_SOURCES}
    LIBS ${A_LIBS} localservice ${PEOPLE_TEST_SERVICES}
    PCH_VIEWS ${run}
    ENV ${env})
endfunction()

# talvoro_add_test_program(<name> SOURCES ... [LIBS ...] [PCH_JSON] [PCH_WX] [PCH_VIEWS] [PCH_STD])
#   One GoogleTest program without a CTest entry: for a program that runs more
#   than once (talvoro_add_test_run), compiled once.
function(talvoro_add_test_program name)
  cmake_parse_arguments(A "PCH_JSON;PCH_WX;PCH_VIEWS;PCH_STD" "" "SOURCES;LIBS" ${ARGN})
  # Without the fixtures' header (a build that makes none) the toolkit's one.
  if(A_PCH_VIEWS AND NOT TARGET talvoro_pch_test_views)
    set(A_PCH_WX TRUE)
  endif()
  # The toolkit's test application (tests/kit/gui_app.cpp) is compiled once
  # and linked as objects into every program that lists it.
  set(sources ${A_SOURCES})
  list(FILTER sources EXCLUDE REGEX "(^|/)gui_app\\.cpp$")
  add_executable(${name} ${sources})
  if(NOT sources STREQUAL A_SOURCES)
    target_link_libraries(${name} PRIVATE talvoro_test_gui)
  endif()
  target_link_libraries(${name} PRIVATE talvoro_options talvoro_test_main ${A_LIBS})
  # Test programs share precompiled headers that add GoogleTest to the library
  # ones (no test uses GoogleMock; it would cost every test file seconds).
  # In the debug builds a program that asks for neither takes the JSON one,
  # as the libraries do.
  _talvoro_pch_debug_default(A_PCH_JSON "${A_PCH_WX}" "${A_PCH_STD}")
  if(A_PCH_VIEWS AND TARGET talvoro_pch_test_views)
    target_precompile_headers(${name} REUSE_FROM talvoro_pch_test_views)
    target_link_libraries(${name} PRIVATE talvoro_wx nlohmann_json::nlohmann_json ${TALVORO_JSON_INSTANCES_LIB})
  else()
    _talvoro_pch(${name} talvoro_pch_test "${A_PCH_JSON}" "${A_PCH_WX}" "${A_PCH_STD}")
  endif()
endfunction()

# talvoro_add_test_run(<name> PROGRAM <test program> [GUI] [DBUS] [TIMEOUT seconds]
#                      [ENV VAR=value ...])
#   One CTest entry that runs a test program built by talvoro_add_test_program.
function(talvoro_add_test_run name)
  cmake_parse_arguments(A "GUI;DBUS" "PROGRAM;TIMEOUT" "ENV" ${ARGN})
  set(cmd $<TARGET_FILE:${A_PROGRAM}>)
  if(A_GUI)
    set(cmd xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" ${cmd})
  endif()
  if(A_DBUS)
    set(cmd sh ${CMAKE_SOURCE_DIR}/tests/support/dbus_session.sh ${cmd})
  endif()
  add_test(NAME ${name} COMMAND ${cmd} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  # GTK parses its theme's style sheets with strspn at every start; checked
  # strictly, each call measures the whole rest of the sheet, a fifth of a
  # GUI program's start-up. None of our code calls strspn or strcspn.
  set(env
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
    "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/tsan.supp"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "TALVORO_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    "TALVORO_BINARY_DIR=${CMAKE_BINARY_DIR}"
    ${A_ENV})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
  # Options the caller's ASAN_OPTIONS give come after ours and so win (for
  # example verify_asan_link_order=0 when libfaketime is preloaded).
  # The leak checker's tracer read the dynamic TLS blocks of libraries the
  # process opened (the modules, the bus library's) from a table glibc had
  # already moved, and died on a wild address now and then at exit ("Tracer
  # caught signal 11" after every test passed, about one run in six of the
  # media controls' test); it no longer follows __tls_get_addr.
  set_tests_properties(${name} PROPERTIES ENVIRONMENT_MODIFICATION
    "ASAN_OPTIONS=string_prepend:detect_leaks=1:abort_on_error=0:strict_string_checks=1:intercept_strspn=0:intercept_tls_get_addr=0:")
  if(A_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT})
  else()
    set_tests_properties(${name} PROPERTIES TIMEOUT 300)
  endif()
  if(A_GUI)
    # GUI tests sign in through the program's own sign-in, whose loopback
    # server listens on the same fixed ports the auth tests take.
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "display;talvoro_auth_loopback_ports" LABELS gui)
  endif()
endfunction()

# _talvoro_pch(<target> <family> <json> <wx> <std>)
#   Every target shares one precompiled header of each kind, built once by
#   talvoro_add_shared_pch: a header made per target costs a compile and over
#   100 MB of build folder each. <family> is talvoro_pch for the program's
#   code and talvoro_pch_test for tests (the same headers with GoogleTest):
#   <family>_wx, else <family>_json, else <family>_std where it is built,
#   else the family's plain header where there is one (tests only).
function(_talvoro_pch target family json wx std)
  if(wx)
    target_precompile_headers(${target} REUSE_FROM ${family}_wx)
    target_link_libraries(${target} PRIVATE talvoro_wx nlohmann_json::nlohmann_json ${TALVORO_JSON_INSTANCES_LIB})
  elseif(json)
    target_precompile_headers(${target} REUSE_FROM ${family}_json)
    target_link_libraries(${target} PRIVATE nlohmann_json::nlohmann_json ${TALVORO_JSON_INSTANCES_LIB})
  elseif(std AND TARGET ${family}_std)
    target_precompile_headers(${target} REUSE_FROM ${family}_std)
  elseif(TARGET ${family})
    target_precompile_headers(${target} REUSE_FROM ${family})
  endif()
endfunction()

# The shared precompiled headers; called once the wxWidgets target exists.
function(talvoro_add_shared_pch)
  # The one copy of the JSON code that cmake/json_instances.h declares.
  if(TALVORO_JSON_INSTANCES)
    if(TALVORO_SHARED_LIBS)
      add_library(talvoro_json_instances SHARED ${CMAKE_SOURCE_DIR}/cmake/json_instances.cpp)
    else()
      add_library(talvoro_json_instances STATIC ${CMAKE_SOURCE_DIR}/cmake/json_instances.cpp)
    endif()
    target_link_libraries(talvoro_json_instances PUBLIC talvoro_options nlohmann_json::nlohmann_json)
    # Modules take it in too.
    set_target_properties(talvoro_json_instances PROPERTIES POSITION_INDEPENDENT_CODE ON)
    # The library's own code only, checked by both sanitizers but optimised:
    # unoptimised, reading and writing JSON is most of the CPU time of the
    # tests that read many answers (the games' and the local service's), and
    # the one copy compiles in about a third more time.
    if(TALVORO_SANITIZE)
      set_source_files_properties(${CMAKE_SOURCE_DIR}/cmake/json_instances.cpp PROPERTIES COMPILE_OPTIONS -O1)
    endif()
    set(TALVORO_JSON_INSTANCES_LIB talvoro_json_instances PARENT_SCOPE)
  endif()
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/talvoro_pch.cpp CONTENT "// Builds the shared precompiled headers.\n")
  add_library(talvoro_pch_json OBJECT ${CMAKE_BINARY_DIR}/talvoro_pch.cpp)
  target_link_libraries(talvoro_pch_json PRIVATE talvoro_options nlohmann_json::nlohmann_json)
  target_precompile_headers(talvoro_pch_json PRIVATE ${TALVORO_FMT_INSTANCES} <nlohmann/json.hpp> ${TALVORO_JSON_INSTANCES})
  add_library(talvoro_pch_wx OBJECT ${CMAKE_BINARY_DIR}/talvoro_pch.cpp)
  target_link_libraries(talvoro_pch_wx PRIVATE talvoro_options talvoro_wx nlohmann_json::nlohmann_json)
  target_precompile_headers(talvoro_pch_wx PRIVATE ${TALVORO_FMT_INSTANCES} <nlohmann/json.hpp> ${TALVORO_JSON_INSTANCES} <wx/wx.h>)
  # For the debug builds' sources without JSON (PCH_STD): the standard
  # headers the JSON one brings, so such a source parses what it did before.
  set(std_headers <algorithm> <any> <array> <cassert> <cstddef> <cstdint> <exception> <filesystem> <forward_list>
    <functional> <initializer_list> <iomanip> <istream> <iterator> <limits> <locale> <map> <memory> <numeric>
    <optional> <ostream> <sstream> <stdexcept> <string> <string_view> <system_error> <tuple> <type_traits>
    <unordered_map> <utility> <valarray> <vector>)
  if(TALVORO_JSON_INSTANCES)
    add_library(talvoro_pch_std OBJECT ${CMAKE_BINARY_DIR}/talvoro_pch.cpp)
    target_link_libraries(talvoro_pch_std PRIVATE talvoro_options)
    target_precompile_headers(talvoro_pch_std PRIVATE ${TALVORO_FMT_INSTANCES} ${std_headers})
  endif()
  if(TALVORO_TESTS)
    find_package(GTest REQUIRED)
    set(gtest_headers <gtest/gtest.h>)
    # The one without JSON, for the builds whose test programs do not take
    # the JSON one by default.
    if(NOT TALVORO_JSON_INSTANCES)
      add_library(talvoro_pch_test OBJECT ${CMAKE_BINARY_DIR}/talvoro_pch.cpp)
      target_link_libraries(talvoro_pch_test PRIVATE talvoro_options talvoro_test_code GTest::gtest GTest::gmock)
      target_precompile_headers(talvoro_pch_test PRIVATE ${TALVORO_FMT_INSTANCES} ${gtest_headers})
    endif()
    if(TALVORO_JSON_INSTANCES)
      add_library(talvoro_pch_test_std OBJECT ${CMAKE_BINARY_DIR}/talvoro_pch.cpp)
      target_link_libraries(talvoro_pch_test_std PRIVATE talvoro_options talvoro_test_code GTest::gtest GTest::gmock)
      target_precompile_headers(talvoro_pch_test_std PRIVATE ${TALVORO_FMT_INSTANCES} ${std_headers} ${gtest_headers})
    endif()
    add_library(talvoro_pch_test_json OBJECT ${CMAKE_BINARY_DIR}/talvoro_pch.cpp)
    target_link_libraries(talvoro_pch_test_json PRIVATE talvoro_options talvoro_test_code GTest::gtest GTest::gmock
      nlohmann_json::nlohmann_json)
    target_precompile_headers(talvoro_pch_test_json PRIVATE ${TALVORO_FMT_INSTANCES} <nlohmann/json.hpp> ${TALVORO_JSON_INSTANCES} ${gtest_headers})
    add_library(talvoro_pch_test_wx OBJECT ${CMAKE_BINARY_DIR}/talvoro_pch.cpp)
    target_link_libraries(talvoro_pch_test_wx PRIVATE talvoro_options talvoro_test_code talvoro_wx GTest::gtest GTest::gmock
      nlohmann_json::nlohmann_json)
    target_precompile_headers(talvoro_pch_test_wx PRIVATE ${TALVORO_FMT_INSTANCES} <nlohmann/json.hpp> ${TALVORO_JSON_INSTANCES} <wx/wx.h> ${gtest_headers})
  endif()
  # Headers an older build precompiled per target are never used again.
  file(GLOB_RECURSE stale LIST_DIRECTORIES false "${CMAKE_BINARY_DIR}/*/cmake_pch.hxx.gch")
  list(FILTER stale EXCLUDE REGEX "/CMakeFiles/talvoro_pch_[a-z_]+\\.dir/")
  if(stale)
    file(REMOVE ${stale})
  endif()
endfunction()
