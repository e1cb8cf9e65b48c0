# Run by CTest when it reads a folder's tests: registers one CTest entry per GoogleTest suite of a
# test program, which runs the suite's cases in one process (--gtest_filter=<suite>.*), so a case
# pays no process start, no sanitizer start-up and no driver loading of its own. Each case is still
# reported in the entry's output and in its result file (<results>/<program>/<suite>.xml).
# The program's suite list is kept beside it and read again only when the program is newer.
#   VYR_SUITE_PROGRAM      the test program
#   VYR_SUITE_TARGET       its target name (the prefix of every entry: <target>/<suite>)
#   VYR_SUITE_LABELS       the entries' labels
#   VYR_SUITE_ENVIRONMENT  the entries' environment (NAME=value items)
#   VYR_SUITE_TIMEOUT      seconds an entry may run
#   VYR_SUITE_RESULTS      the folder of the result files

if(NOT EXISTS "${VYR_SUITE_PROGRAM}")
  add_test("${VYR_SUITE_TARGET}_NOT_BUILT" "${VYR_SUITE_TARGET}_NOT_BUILT")
  return()
endif()

set(vyr_suite_list "${VYR_SUITE_PROGRAM}.suites")
if(NOT EXISTS "${vyr_suite_list}" OR "${VYR_SUITE_PROGRAM}" IS_NEWER_THAN "${vyr_suite_list}")
  execute_process(COMMAND "${VYR_SUITE_PROGRAM}" --gtest_list_tests
                  OUTPUT_VARIABLE vyr_listing ERROR_VARIABLE vyr_listing_errors RESULT_VARIABLE vyr_listing_result
                  TIMEOUT 120)
  if(NOT vyr_listing_result EQUAL 0)
    # The entry that fails and says why; the list is not kept, so the next run tries again.
    add_test("${VYR_SUITE_TARGET}_LIST_FAILED" "${VYR_SUITE_PROGRAM}" --gtest_list_tests)
    set_tests_properties("${VYR_SUITE_TARGET}_LIST_FAILED" PROPERTIES
                         LABELS "${VYR_SUITE_LABELS}" ENVIRONMENT "${VYR_SUITE_ENVIRONMENT}")
    return()
  endif()
  # Suite lines start in the first column ("Suite." or "Prefix/Suite/0.  # TypeParam = ...").
  string(REPLACE ";" "," vyr_listing "${vyr_listing}")
  string(REPLACE "\n" ";" vyr_lines "${vyr_listing}")
  set(vyr_suites)
  foreach(vyr_line IN LISTS vyr_lines)
    if(vyr_line MATCHES "^([^ #][^ ]*)\\.( |$)")
      list(APPEND vyr_suites "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  file(WRITE "${vyr_suite_list}" "${vyr_suites}")
endif()

file(READ "${vyr_suite_list}" vyr_suites)
foreach(vyr_suite IN LISTS vyr_suites)
  set(vyr_name "${VYR_SUITE_TARGET}/${vyr_suite}")
  string(REPLACE "/" "_" vyr_result "${vyr_suite}")
  add_test("${vyr_name}" "${VYR_SUITE_PROGRAM}" "--gtest_filter=${vyr_suite}.*"
           "--gtest_output=xml:${VYR_SUITE_RESULTS}/${VYR_SUITE_TARGET}/${vyr_result}.xml")
  set_tests_properties("${vyr_name}" PROPERTIES LABELS "${VYR_SUITE_LABELS}" ENVIRONMENT "${VYR_SUITE_ENVIRONMENT}"
                       TIMEOUT "${VYR_SUITE_TIMEOUT}")
endforeach()
