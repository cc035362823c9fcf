# Helpers shared by every module's CMakeLists.txt.
find_package(GTest REQUIRED)
include(GoogleTest)

# vell_module(NAME <target> [SOURCES ...] [DEPS ...] [PUBLIC_DEPS ...])
# A static library for one folder. With no sources it becomes a header-only
# interface library.
function(vell_module)
  cmake_parse_arguments(M "" "NAME" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
  if(M_SOURCES)
    add_library(${M_NAME} STATIC ${M_SOURCES})
    target_link_libraries(${M_NAME} PUBLIC ${M_PUBLIC_DEPS} PRIVATE ${M_DEPS})
  else()
    add_library(${M_NAME} INTERFACE)
    target_link_libraries(${M_NAME} INTERFACE ${M_PUBLIC_DEPS} ${M_DEPS})
  endif()
endfunction()

# vell_test(NAME <exe> LABELS <unit|gl|integration|fuzz> SOURCES ... LIBS ...)
# One GoogleTest executable; every test case becomes a CTest test carrying the
# labels. Tests labelled gl need a display (test.sh runs everything under xvfb-run).
function(vell_test)
  cmake_parse_arguments(T "" "NAME" "LABELS;SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    PROPERTIES LABELS "${T_LABELS}")
endfunction()
