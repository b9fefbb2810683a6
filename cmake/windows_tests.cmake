# The unit tests of the Windows build are not listed one by one through CTest: each test program
# runs once under Wine (scripts/wine-unit-tests), since Wine takes about a second to start. Each
# area's gtest_discover_tests call only notes its program; veloria_write_test_programs writes the
# list, one Windows executable per line, to test-programs.txt.
function(gtest_discover_tests target)
  set_property(GLOBAL APPEND PROPERTY VELORIA_TEST_PROGRAMS "$<TARGET_FILE:${target}>")
endfunction()

function(veloria_write_test_programs)
  get_property(programs GLOBAL PROPERTY VELORIA_TEST_PROGRAMS)
  list(JOIN programs "\n" lines)
  file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/test-programs.txt" CONTENT "${lines}\n")
endfunction()
