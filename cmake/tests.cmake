# Test suites: one GoogleTest program per test folder. Files named *_threads_test.cpp form a
# second program labelled "threads" as well (run under ThreadSanitizer); *_display_test.cpp
# form a third labelled "display" (they need an X display, Xvfb in CI).
find_package(GTest REQUIRED)
include(GoogleTest)

file(GLOB TVS_TEST_SUPPORT CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
add_library(tvs_test_support STATIC ${TVS_TEST_SUPPORT} ${CMAKE_SOURCE_DIR}/tests/support/empty.cpp)
target_link_libraries(tvs_test_support PUBLIC tvs_engine GTest::gtest GTest::gmock)
# The movie clip builder encodes its fixtures with the platform's codec library; engine code
# and the tests themselves stay free of its headers.
target_link_libraries(tvs_test_support PRIVATE PkgConfig::FFMPEG)

function(tvs_add_test_program name label)
  set(sources ${ARGN})
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE tvs_test_support GTest::gtest_main)
  # One label per program, since list-valued properties do not survive test discovery: the
  # folder name, with "-threads" or "-display" behind it. ctest -L takes a regular
  # expression, so "-L foundation" runs all of a folder and "-L threads" every threaded test.
  set(labels ${label})
  set(serial FALSE)
  if(name MATCHES "_threads$")
    set(labels ${label}-threads)
  elseif(name MATCHES "_display$")
    set(labels ${label}-display)
    # One display test at a time: they share the X server, its focus and the machine's time.
    set(serial TRUE)
  endif()
  target_compile_definitions(${name} PRIVATE
    TVS_SOURCE_DIR="${CMAKE_SOURCE_DIR}" TVS_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # A test that hangs fails after ten minutes (sanitizer builds included) instead of holding up
  # the whole run.
  gtest_discover_tests(${name}
    PROPERTIES LABELS ${labels} ENVIRONMENT TVS_PLATFORM=headless RUN_SERIAL ${serial} TIMEOUT 600
    DISCOVERY_TIMEOUT 60)
endfunction()

file(GLOB TVS_TEST_FOLDERS LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/tests/*)
foreach(dir IN LISTS TVS_TEST_FOLDERS)
  get_filename_component(folder ${dir} NAME)
  if(NOT IS_DIRECTORY ${dir} OR folder STREQUAL "fuzz" OR folder STREQUAL "support")
    continue()
  endif()
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  set(threads ${all})
  list(FILTER threads INCLUDE REGEX "_threads_test\\.cpp$")
  set(display ${all})
  list(FILTER display INCLUDE REGEX "_display_test\\.cpp$")
  set(plain ${all})
  list(FILTER plain EXCLUDE REGEX "_(threads|display)_test\\.cpp$")
  tvs_add_test_program(tests_${folder} ${folder} ${plain})
  tvs_add_test_program(tests_${folder}_threads ${folder} ${threads})
  tvs_add_test_program(tests_${folder}_display ${folder} ${display})
endforeach()

# The sound tests encode Ogg Vorbis fixtures at run time; only the tests link the encoder.
foreach(program tests_media tests_media_threads)
  if(TARGET ${program})
    pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc)
    target_link_libraries(${program} PRIVATE PkgConfig::VORBISENC)
  endif()
endforeach()

# Whole-program tests (tests/e2e): they start the built game, so it and the demo are built
# first. The display ones look at and drive the X display from outside (Xlib, XTest); only
# they link X11.
if(TARGET tests_e2e)
  target_sources(tests_e2e PRIVATE ${CMAKE_SOURCE_DIR}/tests/e2e/game_process.cpp)
endif()
if(TARGET tests_e2e_display)
  find_package(X11 REQUIRED)
  if(NOT TARGET X11::Xtst)
    message(FATAL_ERROR "The e2e display tests need the XTest library (Debian: libxtst-dev)")
  endif()
  target_sources(tests_e2e_display PRIVATE
    ${CMAKE_SOURCE_DIR}/tests/e2e/game_process.cpp ${CMAKE_SOURCE_DIR}/tests/e2e/x11_helpers.cpp)
  target_link_libraries(tests_e2e_display PRIVATE X11::X11 X11::Xtst)
  add_dependencies(tests_e2e_display tvs demo)
endif()

# The whole-game runner: tvs_e2e_case plays one folder of tests/e2e/cases/ with the engine in
# a child process on the headless backend and compares what it left with what the case
# expects (tests/e2e/runner/game_case.h). It reads value files through tvstool and plays the
# built demo, so both come first. Each case folder is one test, e2e.case.<name>; the case's
# own time limit ends a hang, the test's TIMEOUT is only a backstop.
file(GLOB TVS_E2E_RUNNER_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/runner/*.cpp)
list(FILTER TVS_E2E_RUNNER_SOURCES EXCLUDE REGEX "/main\\.cpp$")
add_library(tvs_e2e_runner STATIC ${TVS_E2E_RUNNER_SOURCES})
target_link_libraries(tvs_e2e_runner PUBLIC tvs_test_support)
target_compile_definitions(tvs_e2e_runner PRIVATE TVS_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_executable(tvs_e2e_case ${CMAKE_SOURCE_DIR}/tests/e2e/runner/main.cpp ${CMAKE_SOURCE_DIR}/tests/e2e/game_process.cpp)
target_link_libraries(tvs_e2e_case PRIVATE tvs_e2e_runner)
target_compile_definitions(tvs_e2e_case PRIVATE TVS_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(tvs_e2e_case tvstool demo)
if(TARGET tests_e2e)
  target_link_libraries(tests_e2e PRIVATE tvs_e2e_runner)
  add_dependencies(tests_e2e tvs_e2e_case)
endif()
# One test per case folder under tests/e2e/cases/.
file(GLOB TVS_E2E_CASES LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/tests/e2e/cases/*)
foreach(dir IN LISTS TVS_E2E_CASES)
  get_filename_component(case_name ${dir} NAME)
  if(NOT IS_DIRECTORY ${dir})
    continue()
  endif()
  add_test(NAME e2e.case.${case_name} COMMAND tvs_e2e_case ${dir} ${CMAKE_BINARY_DIR}/e2e/${case_name})
  set_tests_properties(e2e.case.${case_name} PROPERTIES LABELS e2e TIMEOUT 600)
endforeach()

# The presenter's display test takes screenshots of its own SDL window (Xlib, with the window
# redirected off screen through Composite so other windows cannot cover it).
if(TARGET tests_graphics_display)
  find_package(X11 REQUIRED)
  if(NOT TARGET X11::Xcomposite)
    message(FATAL_ERROR "The graphics display tests need the Composite library (Debian: libxcomposite-dev)")
  endif()
  target_link_libraries(tests_graphics_display PRIVATE X11::X11 X11::Xcomposite PkgConfig::SDL2)
endif()

# Fuzz targets: each tests/fuzz/<name>_fuzz.cpp defines LLVMFuzzerTestOneInput. With TVS_FUZZ
# they become libFuzzer programs; otherwise a small driver runs each over its corpus folder
# tests/fuzz/corpus/<name>/ as a test labelled "fuzz".
file(GLOB TVS_FUZZ_TARGETS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/*_fuzz.cpp)
if(TVS_FUZZ)
  # "cmake --build DIR --target fuzz_targets" builds the fuzz programs alone (scripts/fuzz).
  add_custom_target(fuzz_targets)
endif()
foreach(src IN LISTS TVS_FUZZ_TARGETS)
  get_filename_component(stem ${src} NAME_WE)
  string(REGEX REPLACE "_fuzz$" "" target_name ${stem})
  if(TVS_FUZZ)
    add_executable(fuzz_${target_name} ${src})
    target_compile_options(fuzz_${target_name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${target_name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${target_name} PRIVATE tvs_engine)
    add_dependencies(fuzz_targets fuzz_${target_name})
  else()
    add_executable(fuzz_${target_name} ${src} ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus_driver.cpp)
    target_link_libraries(fuzz_${target_name} PRIVATE tvs_engine)
    add_test(NAME fuzz.${target_name}
      COMMAND fuzz_${target_name} ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus/${target_name})
    set_tests_properties(fuzz.${target_name} PROPERTIES LABELS "fuzz" ENVIRONMENT "TVS_PLATFORM=headless")
  endif()
endforeach()

if(TVS_BENCH)
  find_package(benchmark QUIET)
  if(benchmark_FOUND)
    file(GLOB TVS_BENCHES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*_bench.cpp)
    pkg_check_modules(PIXMAN QUIET IMPORTED_TARGET pixman-1)
    foreach(src IN LISTS TVS_BENCHES)
      get_filename_component(stem ${src} NAME_WE)
      if(stem STREQUAL "blend_bench" OR stem STREQUAL "render_bench")
        # Measured against pixman (their only user) and print ratios after the run, so they
        # have their own main.
        if(NOT PIXMAN_FOUND)
          continue()
        endif()
        add_executable(${stem} ${src})
        target_link_libraries(${stem} PRIVATE tvs_test_support benchmark::benchmark PkgConfig::PIXMAN)
        continue()
      endif()
      add_executable(${stem} ${src})
      # The benchmarks build their inputs with the tests' fixture writers.
      target_link_libraries(${stem} PRIVATE tvs_test_support benchmark::benchmark benchmark::benchmark_main)
    endforeach()
  endif()
endif()
