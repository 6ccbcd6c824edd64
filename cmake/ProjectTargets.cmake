include(GoogleTest)

# Umbrella targets for the extra runs of test.sh.
add_custom_target(tsan_tests)
add_custom_target(fuzz_targets)

# tunnelrex_library(NAME SOURCES <files> [DEPS <targets>] [PRIVATE_DEPS <targets>]
#                   [INCLUDES <dirs>])
# Always a static library (an empty one until its list is filled), so the
# engine's libraries can be linked as one group whatever has been built.
# DEPS and INCLUDES are passed on to whoever links the library; PRIVATE_DEPS
# are only linked (their headers stay with this library).
function(tunnelrex_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS;INCLUDES" ${ARGN})
  if(NOT ARG_SOURCES)
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    if(NOT EXISTS ${empty})
      file(WRITE ${empty} "// ${name} has no sources yet.\n")
    endif()
    set(ARG_SOURCES ${empty})
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  target_include_directories(${name} PUBLIC ${ARG_INCLUDES})
endfunction()

# tunnelrex_test(NAME LABEL <label> SOURCES <files> DEPS <targets> [TSAN]
#                [FILTER <gtest filter>])
# One GoogleTest executable, registered test by test with a ctest label.
# TSAN marks it for the ThreadSanitizer run of test.sh. FILTER limits the
# tests registered, for a test that gets an entry of its own.
function(tunnelrex_test name)
  cmake_parse_arguments(ARG "TSAN" "LABEL;FILTER" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  # Tests may reach below the layer they test: the platform's headers are
  # theirs to include.
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} platform_headers GTest::gtest GTest::gmock
                        GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    TEST_BUILD_DIR="${CMAKE_BINARY_DIR}" TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  set(labels ${ARG_LABEL})
  if(ARG_TSAN)
    # One label: gtest_discover_tests splits a label list into separate
    # properties. ctest -L takes a regular expression, so "<label>_tsan" is
    # found by both -L <label> and -L tsan.
    set(labels ${ARG_LABEL}_tsan)
    add_dependencies(tsan_tests ${name})
  endif()
  # The engine's log stays quiet under the tests; a test that checks what
  # was said captures it.
  set(filter)
  if(ARG_FILTER)
    set(filter TEST_FILTER ${ARG_FILTER})
  endif()
  gtest_discover_tests(${name} PROPERTIES LABELS "${labels}" DISCOVERY_TIMEOUT 60
                       ENVIRONMENT "TUNNELREX_LOG=quiet"
                       WORKING_DIRECTORY ${CMAKE_BINARY_DIR} ${filter})
endfunction()

# tunnelrex_fuzzer(NAME SOURCES <files> DEPS <targets> [CORPUS <dir>])
# A libFuzzer target, built only with -DFUZZ=ON and run by test.sh for a
# short fixed budget (ctest label "fuzz").
function(tunnelrex_fuzzer name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;DEPS" ${ARGN})
  if(NOT FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzz_targets ${name})
  set(corpus ${CMAKE_BINARY_DIR}/fuzz-corpus/${name})
  if(ARG_CORPUS)
    set(corpus ${ARG_CORPUS})
  endif()
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} -E env
                   ${CMAKE_SOURCE_DIR}/scripts/run-fuzzer.sh $<TARGET_FILE:${name}> ${corpus})
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 120)
endfunction()

# tunnelrex_benchmark(NAME SOURCES <files> DEPS <targets>)
function(tunnelrex_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT benchmark_FOUND)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} platform_headers benchmark::benchmark)
endfunction()

# tunnelrex_pack_content(TARGET <generator target> DIR <dir> [STORED])
# Adds the whole tree under DIR to the resource pack, each file named by its
# path inside DIR (with backslashes), after TARGET has run. Files are stored
# or deflated by their type (.ogg, .wav, .png, .jpg, .pvr are stored); with
# STORED every file of the tree is stored, which streamed sound and music
# need. Call it from any CMakeLists.txt; the pack rule is made once all of
# them have been read. Example, in a generator's CMakeLists.txt:
#   add_custom_target(demo_sounds ALL COMMAND sound_maker ${CMAKE_BINARY_DIR}/gen/sounds ...)
#   tunnelrex_pack_content(TARGET demo_sounds DIR ${CMAKE_BINARY_DIR}/gen/sounds STORED)
function(tunnelrex_pack_content)
  cmake_parse_arguments(ARG "STORED" "TARGET;DIR" "" ${ARGN})
  if(NOT ARG_TARGET OR NOT ARG_DIR)
    message(FATAL_ERROR "tunnelrex_pack_content needs TARGET and DIR")
  endif()
  if(ARG_STORED)
    set_property(GLOBAL APPEND PROPERTY TUNNELREX_PACK_TREES --stored ${ARG_DIR})
  else()
    set_property(GLOBAL APPEND PROPERTY TUNNELREX_PACK_TREES ${ARG_DIR})
  endif()
  set_property(GLOBAL APPEND PROPERTY TUNNELREX_PACK_GENERATORS ${ARG_TARGET})
endfunction()
