# Helpers shared by every module's CMakeLists.txt.
find_package(GTest REQUIRED)
include(GoogleTest)

# Precompiled headers. Two small targets compile them once per build: one for the
# libraries (position-independent code) and one for the test executables (the
# same headers and the test framework). Every module and test reuses them, so
# their compile flags must stay the flags that every target shares; a source
# file with flags of its own that change predefined macros (-O2 in a debug build)
# sets SKIP_PRECOMPILE_HEADERS. CMake adds -Winvalid-pch, which -Werror turns
# into an error where a header could not be used. VELL_PCH=OFF builds without
# them (for example to check that every file includes what it uses).
option(VELL_PCH "Precompiled headers for the standard library and the test framework" ON)
set(VELL_PCH_HEADERS
  <algorithm> <array> <atomic> <chrono> <cstdint> <cstring> <filesystem> <functional>
  <map> <memory> <mutex> <optional> <span> <sstream> <string> <string_view>
  <unordered_map> <variant> <vector>)
# SDL2's compile flags define _REENTRANT for every target that uses it; defined
# everywhere (it changes nothing with today's C library), the precompiled
# headers suit every target.
add_compile_definitions(_REENTRANT)
if(VELL_PCH)
  # GCC before 13 drops the warning pragmas of headers inside a precompiled
  # header, among them the standard library's own silencing of these three
  # (false positives in its string code at -O2). VELL_PCH=OFF brings them back.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    add_compile_options(-Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
  endif()
  # ccache can cache clang's precompiled headers only without their timestamp.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
  endif()
  set(_pch_anchor ${PROJECT_BINARY_DIR}/vell_pch_anchor.cpp)
  file(CONFIGURE OUTPUT ${_pch_anchor} CONTENT "// Anchors the precompiled-header targets.\n")
  add_library(vell_pch_lib OBJECT ${_pch_anchor})
  target_precompile_headers(vell_pch_lib PRIVATE ${VELL_PCH_HEADERS})
  add_executable(vell_pch_test ${_pch_anchor})
  target_link_libraries(vell_pch_test PRIVATE GTest::gtest GTest::gmock GTest::gtest_main)
  target_precompile_headers(vell_pch_test PRIVATE ${VELL_PCH_HEADERS}
    <gtest/gtest.h> <gmock/gmock.h>)
endif()

# vell_use_pch(<target> lib|test): the target compiles with the shared headers.
function(vell_use_pch target kind)
  if(VELL_PCH)
    target_precompile_headers(${target} REUSE_FROM vell_pch_${kind})
  endif()
endfunction()

# vell_module(NAME <target> [SOURCES ...] [DEPS ...] [PUBLIC_DEPS ...])
# A static library for one folder. With no sources it becomes a header-only
# interface library.
function(vell_module)
  cmake_parse_arguments(M "" "NAME" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
  if(M_SOURCES)
    add_library(${M_NAME} STATIC ${M_SOURCES})
    target_link_libraries(${M_NAME} PUBLIC ${M_PUBLIC_DEPS} PRIVATE ${M_DEPS})
    vell_use_pch(${M_NAME} lib)
  else()
    add_library(${M_NAME} INTERFACE)
    target_link_libraries(${M_NAME} INTERFACE ${M_PUBLIC_DEPS} ${M_DEPS})
  endif()
endfunction()

# vell_test(NAME <exe> LABELS <unit|gl|integration|fuzz> SOURCES ... LIBS ...)
# One GoogleTest executable; every test case becomes a CTest test carrying the
# labels. Tests labelled gl need a display (test.sh runs everything under xvfb-run).
function(vell_test)
  # RESOURCE_LOCK: a name the tests hold while they run; no two tests holding
  # it run at once (the message box tests find their boxes by title on one
  # shared display).
  cmake_parse_arguments(T "" "NAME;RESOURCE_LOCK" "LABELS;SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  vell_use_pch(${T_NAME} test)
  # The ThreadSanitizer build builds (vell_tsan_tests) and runs only its list.
  if(VELL_TSAN)
    if(NOT T_NAME IN_LIST VELL_TSAN_TESTS)
      return()
    endif()
    add_dependencies(vell_tsan_tests ${T_NAME})
  endif()
  if(T_LABELS MATCHES "(^|;)(unit|integration)(;|$)")
    add_dependencies(vell_unit_integration_tests ${T_NAME})
  endif()
  set(properties LABELS "${T_LABELS}")
  if(T_RESOURCE_LOCK)
    list(APPEND properties RESOURCE_LOCK "${T_RESOURCE_LOCK}")
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    PROPERTIES ${properties})
endfunction()
