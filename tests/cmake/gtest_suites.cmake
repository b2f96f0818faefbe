# Run by ctest before the tests start (through the include file tvl_add_gtest_suites writes): lists
# a test executable's tests and writes CTEST_FILE with one CTest test per GoogleTest suite, each
# running its suite's tests in one process, TIMEOUT seconds at the most. Suites named in ISOLATED
# are left out: they are registered test by test.
function(tvl_write_gtest_suites exe workdir label cost timeout isolated ctest_file)
  execute_process(COMMAND "${exe}" --gtest_list_tests
    WORKING_DIRECTORY "${workdir}" TIMEOUT 60
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${exe} failed (${result}):\n${listing}\n${errors}")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  set(script "")
  foreach(line IN LISTS lines)
    # Suite lines start at the left margin and end in a dot, perhaps followed by a type comment.
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      set(suite "${CMAKE_MATCH_1}")
      # Not IN_LIST: ctest reads this with no policy version set, where that operator is unknown.
      list(FIND isolated "${suite}" isolated_at)
      if(NOT isolated_at EQUAL -1 OR suite MATCHES "^DISABLED_")
        continue()
      endif()
      string(APPEND script
        "add_test([==[${suite}]==] [==[${exe}]==] [==[--gtest_filter=${suite}.*]==])\n"
        "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${workdir}]==]"
        " TIMEOUT ${timeout} LABELS ${label} COST ${cost})\n")
    endif()
  endforeach()
  file(WRITE "${ctest_file}" "${script}")
endfunction()
