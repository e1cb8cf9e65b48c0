# Run by CTest when it reads a folder's tests: registers one CTest entry per GoogleTest suite of a
# test program, which runs the suite's cases in one process (--gtest_filter=<suite>.*), so a case
# pays no process start, no sanitizer start-up and no driver loading of its own. Each case is still
# reported in the entry's output and in its result file (<results>/<program>/<suite>.xml).
# The program's suite list is kept beside it and read again only when the program is newer.
#   VYR_SUITE_PROGRAM      the test program
#   VYR_SUITE_TARGET       its target name (the prefix of every entry: <target>/<suite>)
#   VYR_SUITE_LABELS       the entries' labels
#   VYR_SUITE_ENVIRONMENT  the entries' environment (NAME=value items)
#   VYR_SUITE_SPLITS       <suite>=<entries> items: suites run as several entries <target>/<suite>/<k>,
#                          entry k (1..n) running every n-th case from the k-th on, in a process of its
#                          own (GoogleTest's sharding, after the filter), results in <suite>_<k>.xml
#   VYR_SUITE_COST         the entries' CTest cost (the costliest start first); a split suite's entries
#                          (the program's longest) weigh one more, so they start before its others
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
foreach(vyr_split IN LISTS VYR_SUITE_SPLITS)
  if(NOT vyr_split MATCHES "^(.+)=([1-9][0-9]*)$")
    message(FATAL_ERROR "${VYR_SUITE_TARGET}: a split is <suite>=<entries>, not \"${vyr_split}\"")
  endif()
  set(vyr_split_suite "${CMAKE_MATCH_1}")
  set(vyr_split_entries_${vyr_split_suite} ${CMAKE_MATCH_2})
  list(FIND vyr_suites "${vyr_split_suite}" vyr_split_found)
  if(vyr_split_found EQUAL -1)
    # A split of a suite the program no longer has: the entry that fails and names it.
    add_test("${VYR_SUITE_TARGET}/${vyr_split_suite}_NOT_FOUND" "${VYR_SUITE_TARGET}/${vyr_split_suite}_NOT_FOUND")
  endif()
endforeach()
foreach(vyr_suite IN LISTS vyr_suites)
  set(vyr_name "${VYR_SUITE_TARGET}/${vyr_suite}")
  string(REPLACE "/" "_" vyr_result "${vyr_suite}")
  set(vyr_entries 1)
  if(DEFINED vyr_split_entries_${vyr_suite})
    set(vyr_entries ${vyr_split_entries_${vyr_suite}})
  endif()
  if(vyr_entries EQUAL 1)
    add_test("${vyr_name}" "${VYR_SUITE_PROGRAM}" "--gtest_filter=${vyr_suite}.*"
             "--gtest_output=xml:${VYR_SUITE_RESULTS}/${VYR_SUITE_TARGET}/${vyr_result}.xml")
    set_tests_properties("${vyr_name}" PROPERTIES LABELS "${VYR_SUITE_LABELS}" ENVIRONMENT "${VYR_SUITE_ENVIRONMENT}"
                         TIMEOUT "${VYR_SUITE_TIMEOUT}" COST "${VYR_SUITE_COST}")
    continue()
  endif()
  math(EXPR vyr_split_cost "${VYR_SUITE_COST} + 1")
  foreach(vyr_entry RANGE 1 ${vyr_entries})
    math(EXPR vyr_shard "${vyr_entry} - 1")
    set(vyr_environment ${VYR_SUITE_ENVIRONMENT})
    list(APPEND vyr_environment "GTEST_TOTAL_SHARDS=${vyr_entries}" "GTEST_SHARD_INDEX=${vyr_shard}")
    add_test("${vyr_name}/${vyr_entry}" "${VYR_SUITE_PROGRAM}" "--gtest_filter=${vyr_suite}.*"
             "--gtest_output=xml:${VYR_SUITE_RESULTS}/${VYR_SUITE_TARGET}/${vyr_result}_${vyr_entry}.xml")
    set_tests_properties("${vyr_name}/${vyr_entry}" PROPERTIES LABELS "${VYR_SUITE_LABELS}"
                         ENVIRONMENT "${vyr_environment}" TIMEOUT "${VYR_SUITE_TIMEOUT}" COST "${vyr_split_cost}")
  endforeach()
endforeach()
