# vl_add_tests(<target> SOURCES ... [LIBS ...] [LABELS ...] [RESOURCE_LOCK <name>])
# One GoogleTest executable, its cases registered with CTest. The label "threads" marks the suites
# that scripts/test.sh runs again under ThreadSanitizer. Every suite may include the shared test
# helpers of utils_test_support. RESOURCE_LOCK runs the cases one at a time with every other test
# that holds the same name.
function(vl_add_tests target)
  if(NOT VL_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "RESOURCE_LOCK" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} utils_test_support GTest::gmock GTest::gtest_main)
  set(props TIMEOUT 120)
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  if(ARG_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  if("threads" IN_LIST ARG_LABELS)
    set_property(GLOBAL APPEND PROPERTY VL_THREAD_TEST_TARGETS ${target})
  endif()
  gtest_discover_tests(${target}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()

# vl_lock_tests(<name> <test> ...)
# Gives single cases of a vl_add_tests suite the RESOURCE_LOCK <name>, once CTest has found them.
function(vl_lock_tests name)
  if(NOT VL_BUILD_TESTS)
    return()
  endif()
  set(file "${CMAKE_CURRENT_BINARY_DIR}/${name}_locks.cmake")
  file(WRITE "${file}" "set_tests_properties(${ARGN} PROPERTIES RESOURCE_LOCK ${name})\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
endfunction()

# vl_add_benchmarks(<prefix> SOURCES ... [LIBS ...])
# One Google Benchmark executable per source file, <prefix>_<file name>; not part of the test run.
function(vl_add_benchmarks prefix)
  if(NOT VL_BUILD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  foreach(src IN LISTS ARG_SOURCES)
    get_filename_component(name ${src} NAME_WE)
    add_executable(${prefix}_${name} ${src})
    target_link_libraries(${prefix}_${name} PRIVATE ${ARG_LIBS} benchmark::benchmark_main)
  endforeach()
endfunction()
