# Lists the tests of the build tree BUILD_DIR with CTEST and fails on any name
# that is not plain: characters beyond letters, digits and "_./-" (GoogleTest's
# printout of a parameter, "# GetParam() = ...", a raw byte dump), or a
# parameterised case known only by its index (".../3": a suite without a
# name generator).
#   cmake -DCTEST=<ctest> -DBUILD_DIR=<build tree> -P check_ctest_names.cmake
execute_process(COMMAND ${CTEST} --test-dir ${BUILD_DIR} -N
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ctest -N failed (${status}): ${errors}")
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(count 0)
set(bad)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^ *Test +#[0-9]+: (.*)$")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  math(EXPR count "${count} + 1")
  if(NOT name MATCHES "^[A-Za-z0-9_./-]+$" OR name MATCHES "/[0-9]+$")
    list(APPEND bad "${name}")
  endif()
endforeach()

if(count EQUAL 0)
  message(FATAL_ERROR "ctest -N listed no tests in ${BUILD_DIR}")
endif()
if(bad)
  list(LENGTH bad n)
  list(JOIN bad "\n  " shown)
  message(FATAL_ERROR "${n} of ${count} test names are not plain names:\n  ${shown}")
endif()
message(STATUS "${count} test names, all plain")
