# Shared build rules: one static library per folder under libs/, its public
# headers in include/, its sources in src/, and one GoogleTest executable from
# the .cpp files in tests/.

set(TAVREL_ROOT "${CMAKE_CURRENT_LIST_DIR}/..")
get_filename_component(TAVREL_ROOT "${TAVREL_ROOT}" ABSOLUTE)

# Where tests find the shared real-world files and their own small fixtures.
# The shared corpus lies beside the checkout; a worktree one level deeper
# looks one folder further up.
set(corpus_default "${TAVREL_ROOT}/../shared/corpus")
if(NOT EXISTS "${corpus_default}" AND EXISTS "${TAVREL_ROOT}/../../shared/corpus")
  set(corpus_default "${TAVREL_ROOT}/../../shared/corpus")
endif()
get_filename_component(corpus_default "${corpus_default}" ABSOLUTE)
set(TAVREL_CORPUS_DIR "${corpus_default}" CACHE PATH "Folder of real-world PDF files for robustness tests")
if(NOT EXISTS "${TAVREL_CORPUS_DIR}")
  set(TAVREL_CORPUS_DIR "${corpus_default}" CACHE PATH "Folder of real-world PDF files for robustness tests" FORCE)
endif()

# CI builds the project's own code with warnings as errors (scripts/setup
# passes TAVREL_WERROR from the environment); a local build only warns.
option(TAVREL_WERROR "Treat compiler warnings in the project's own code as errors" OFF)

add_library(tavrel_options INTERFACE)
target_compile_options(tavrel_options INTERFACE
  -Wall -Wextra -Wno-unused-parameter
  # Aggregate and designated initializers leave members to their defaults on purpose.
  -Wno-missing-field-initializers
  # Several computations must give exact single-precision figures.
  -ffp-contract=off
  $<$<BOOL:${TAVREL_WERROR}>:-Werror>)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(tavrel_options INTERFACE
    # GCC 12 reports overlapping copies inside libstdc++'s inlined string code, a known false alarm.
    -Wno-restrict
    # GCC 12 reports out-of-bounds copies inside libstdc++'s inlined string and vector code, a known false alarm.
    -Wno-array-bounds
    # The same false alarm of GCC 12, reported as an oversized copy.
    -Wno-stringop-overflow
    # GCC 12 cannot follow std::optional's engaged flag at -O2.
    -Wno-maybe-uninitialized)
endif()
# clang before 19 implements what std::expected needs but does not announce
# it, so libstdc++ hides <expected>; the fuzz build (clang) announces it.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 19)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-D__cpp_concepts=202002L> -Wno-macro-redefined)
endif()

# tavrel_library(NAME [DEPS dep...] [PRIVATE_DEPS dep...] [TEST_DEPS dep...])
function(tavrel_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp")
  set(target tavrel_${name})
  add_library(${target} STATIC ${sources})
  add_library(tavrel::${name} ALIAS ${target})
  target_include_directories(${target} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/include"
                                       PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE tavrel_options ${ARG_PRIVATE_DEPS})

  if(TAVREL_TESTS AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/tests")
    file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
    if(test_sources)
      set(test_target ${target}_tests)
      add_executable(${test_target} ${test_sources})
      target_include_directories(${test_target} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src"
                                                        "${CMAKE_CURRENT_SOURCE_DIR}/tests")
      target_link_libraries(${test_target} PRIVATE ${target} tavrel_options ${ARG_TEST_DEPS}
                            GTest::gtest GTest::gtest_main GTest::gmock)
      target_compile_definitions(${test_target} PRIVATE
        TAVREL_CORPUS_DIR="${TAVREL_CORPUS_DIR}"
        TAVREL_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
      gtest_discover_tests(${test_target} DISCOVERY_MODE PRE_TEST
                           PROPERTIES LABELS ${name})
    endif()
  endif()
endfunction()

# tavrel_benchmark(NAME SOURCES... DEPS ...): a Google Benchmark program, not run by the tests.
function(tavrel_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT TAVREL_BENCH OR NOT benchmark_FOUND)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} tavrel_options benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE TAVREL_CORPUS_DIR="${TAVREL_CORPUS_DIR}")
endfunction()

# tavrel_mupdf(): the target `tavrel_mupdf` that links MuPDF. Debian ships it
# as static libraries only, so it takes the list its pkg-config file gives for
# static linking, plus HarfBuzz, which MuPDF calls and the file leaves out.
function(tavrel_mupdf)
  if(TARGET tavrel_mupdf)
    return()
  endif()
  pkg_check_modules(TAVREL_MUPDF REQUIRED mupdf)
  pkg_check_modules(TAVREL_MUPDF_HARFBUZZ REQUIRED harfbuzz)
  add_library(tavrel_mupdf INTERFACE)
  target_include_directories(tavrel_mupdf SYSTEM INTERFACE ${TAVREL_MUPDF_STATIC_INCLUDE_DIRS})
  target_link_directories(tavrel_mupdf INTERFACE /usr/lib ${TAVREL_MUPDF_STATIC_LIBRARY_DIRS})
  target_link_libraries(tavrel_mupdf INTERFACE ${TAVREL_MUPDF_STATIC_LIBRARIES}
                        ${TAVREL_MUPDF_HARFBUZZ_LIBRARIES})
endfunction()

# ccache serves a source built over a precompiled header only when told to
# trust the header's own checksum (the compiled header differs from run to run)
# and to ignore the time macros, which no source of ours uses. The header
# itself is compiled without the cache (cmake/pch-launcher).
set(TAVREL_PCH_LAUNCHER "${CMAKE_CURRENT_LIST_DIR}/pch-launcher")
function(tavrel_cache_precompiled target)
  get_target_property(launcher ${target} CXX_COMPILER_LAUNCHER)
  if(launcher)
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
      "${TAVREL_PCH_LAUNCHER};env;CCACHE_SLOPPINESS=pch_defines,time_macros,pch_external_checksum;${launcher}")
  endif()
endfunction()
