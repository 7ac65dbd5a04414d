# Under LeakSanitizer every program of the build links the third-party leak suppressions
# (LeakSuppressions.cpp); a canary program shows that a leak of our own is still reported.
# Called once every folder has joined the build.

# The executables made in `dir` and the folders below it.
function(vl_programs_under dir out)
  set(programs)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND programs ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    vl_programs_under(${subdir} below)
    list(APPEND programs ${below})
  endforeach()
  set(${out} ${programs} PARENT_SCOPE)
endfunction()

function(vl_add_leak_suppressions)
  if(NOT SANITIZE MATCHES "address|leak")
    return()
  endif()
  set(here ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  add_library(vl_leak_suppressions OBJECT ${here}/LeakSuppressions.cpp)
  if(VL_BUILD_TESTS)
    add_executable(vl_leak_canary ${here}/LeakCanary.cpp)
    add_test(NAME sanitizer_reports_a_leak_of_our_own COMMAND vl_leak_canary)
    set_tests_properties(sanitizer_reports_a_leak_of_our_own PROPERTIES
      PASS_REGULAR_EXPRESSION "leak:libfontconfig.so.*Direct leak of 64 byte.*LeakOfOurOwn")
  endif()
  vl_programs_under(${CMAKE_SOURCE_DIR} programs)
  foreach(program IN LISTS programs)
    target_sources(${program} PRIVATE $<TARGET_OBJECTS:vl_leak_suppressions>)
  endforeach()
endfunction()
