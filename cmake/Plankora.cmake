# plankora_test(NAME SOURCES... LIBS ...): one GoogleTest executable whose
# cases ctest runs one by one, offscreen, with the configuration folder and
# home pointed at a throw-away folder so no test touches a real installation.
function(plankora_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} plankora_testsupport GTest::gtest GTest::gmock)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;PLANKORA_TEST_STAGE=${PLANKORA_STAGE_DIR}")
endfunction()
