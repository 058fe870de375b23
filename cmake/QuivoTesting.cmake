# Test helpers: GoogleTest for both worlds, and the Wine fixture that Windows tests need.
#   quivo_host_test(name SOURCES ... [LIBS ...])  native test, one ctest entry per test case
#   quivo_win_test(name SOURCES ... [LIBS ...])   cross-compiled test, run under Wine
#
# QUIVO_PRODUCT_DIR names the build tree of the product (the 32-bit tree built with the
# win32-thread compiler, which can build no test): a test tree given it builds only the tests
# that run the product's launcher.exe and bookpack.exe as they ship, in the 32-bit Wine world
# whose folder QUIVO_WINE32_WORLD names.
include(GoogleTest)
set(QUIVO_PRODUCT_DIR "" CACHE PATH "build tree whose launcher.exe and bookpack.exe the tests run")
set(QUIVO_WINE32_WORLD "" CACHE PATH "folder of the 32-bit Wine world (scripts/wine32-setup.sh)")

if(WIN32 AND QUIVO_MINGW_THREADS STREQUAL "win32")
  # GoogleTest needs std::mutex, which the win32-thread compiler variant lacks. That variant
  # builds the product tree only; the tests run from the posix-thread 64-bit tree.
  set(QUIVO_TESTS_ENABLED OFF)
elseif(WIN32)
  set(QUIVO_TESTS_ENABLED ON)
  # Debian ships GoogleTest as sources; build them with the cross compiler.
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  if(NOT TARGET gtest)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  endif()
  set(QUIVO_WINE_STATE ${CMAKE_BINARY_DIR}/wine)
  set(QUIVO_WINE_SESSION ${CMAKE_SOURCE_DIR}/scripts/wine-session.sh)
  if(QUIVO_PRODUCT_DIR AND CMAKE_SIZEOF_VOID_P EQUAL 4 AND NOT QUIVO_WINE32_WORLD)
    message(FATAL_ERROR "The 32-bit product's tests run in the 32-bit Wine world: set "
      "QUIVO_WINE32_WORLD to its folder (the test32 preset takes it from the environment "
      "variable QUIVO_WINE32_WORLD, which make sets from WINE32_WORLD, by default "
      "~/.cache/pagorin-quivo/wine32; scripts/wine32-setup.sh makes the world).")
  endif()
  if(QUIVO_WINE32_WORLD)
    if(NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
      message(FATAL_ERROR "QUIVO_WINE32_WORLD runs 32-bit programs: use the i686 toolchain")
    endif()
    set(QUIVO_WINE_WORLD_ARGS --wine32 ${QUIVO_WINE32_WORLD})
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine32-run.sh ${QUIVO_WINE_STATE})
  else()
    set(QUIVO_WINE_WORLD_ARGS "")
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh ${QUIVO_WINE_STATE})
  endif()
else()
  set(QUIVO_TESTS_ENABLED ON)
  find_package(GTest REQUIRED)
endif()

function(quivo_host_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_TIMEOUT 60)
endfunction()

# The wine prefix and the virtual display are made once per ctest run by a setup fixture
# and torn down by a cleanup fixture; every Windows test requires the fixture.
# Called once, from tests/CMakeLists.txt, before any folder adds Windows tests.
function(quivo_wine_fixture)
  if(NOT QUIVO_TESTS_ENABLED)
    return()
  endif()
  add_test(NAME wine.start COMMAND ${QUIVO_WINE_SESSION} start ${QUIVO_WINE_STATE} ${QUIVO_WINE_WORLD_ARGS})
  add_test(NAME wine.stop COMMAND ${QUIVO_WINE_SESSION} stop ${QUIVO_WINE_STATE})
  # Making the 32-bit world (downloads) and its first prefix take minutes under emulation.
  set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine TIMEOUT 900)
  set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60)
endfunction()

function(quivo_win_test name)
  if(NOT QUIVO_TESTS_ENABLED)
    return()
  endif()
  # BOOK_ROOT: the test writes below the common application data folder, and so runs alone
  # among such tests (some of them compare that whole folder before and after a run).
  # BUILD_ONLY: the program is built here and registered by the caller, with arguments.
  cmake_parse_arguments(T "BOOK_ROOT;BUILD_ONLY" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} gtest gtest_main)
  if(T_BUILD_ONLY)
    return()
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine LABELS wine TIMEOUT ${T_TIMEOUT})
  if(T_BOOK_ROOT)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK book_root)
  endif()
endfunction()
