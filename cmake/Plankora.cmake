# plankora_test(NAME [GUI] SOURCES... LIBS ...): one GoogleTest executable
# whose cases ctest runs one by one, offscreen; the shared test main points the
# configuration folder and home at a throw-away folder, so no test touches a
# real installation. Only GUI tests get a widget application.
# BOTH_ENGINES: the suite works on the dealer database; ctest runs it a
# second time (its cases named .../Server) with the dealer database on the
# test server.
# Every test writes down the statements it sends to a dealer database (the
# shared test main names the folder); STATEMENT_CHECK marks the suite that
# has the server prepare each of them, which runs once every other test has
# run.
# SCREENS WxH...: a GUI suite that ctest runs once on each screen size given
# (its cases named .../WxH), the offscreen platform's screen at that size.
set(PLANKORA_STATEMENT_LOG_DIR ${CMAKE_BINARY_DIR}/statements)
add_test(NAME dealer_statements_forget COMMAND ${CMAKE_COMMAND} -E rm -rf ${PLANKORA_STATEMENT_LOG_DIR})
set_tests_properties(dealer_statements_forget PROPERTIES FIXTURES_SETUP dealer_statements)

function(plankora_test name)
  cmake_parse_arguments(T "GUI;BOTH_ENGINES;STATEMENT_CHECK" "" "SOURCES;LIBS;SCREENS" ${ARGN})
  if(T_STATEMENT_CHECK)
    set(statements FIXTURES_CLEANUP dealer_statements)
  else()
    set(statements FIXTURES_REQUIRED dealer_statements)
  endif()
  add_executable(${name} ${T_SOURCES})
  if(T_GUI)
    set(main plankora_testmain_gui)
  else()
    set(main plankora_testmain)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} ${main} plankora_testsupport GTest::gtest GTest::gmock)
  if(T_SCREENS)
    foreach(screen IN LISTS T_SCREENS)
      gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_SUFFIX /${screen}
        PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen ENVIRONMENT_MODIFICATION PLANKORA_TEST_SCREEN=set:${screen} ${statements})
    endforeach()
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen ${statements})
  endif()
  if(T_BOTH_ENGINES)
    # One value a property: a list of two would reach the tests split, and
    # the second variable would be lost.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_SUFFIX /Server
      PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen ENVIRONMENT_MODIFICATION PLANKORA_TEST_ENGINE=set:server ${statements})
  endif()
endfunction()

# The stage: every file of the installation's Program folder, built. A step
# or a test that lays out an installation from the stage, or reads its
# files, depends on the one target `stage` (plankora_reads_stage; a command
# names `stage` and the file PLANKORA_STAGE_STAMP), never on a few of the
# programs: a build must not rely on the order its jobs happen to run in.
# The target is made once every folder has named its files
# (plankora_write_shipped_list).
set(PLANKORA_STAGE_STAMP ${CMAKE_BINARY_DIR}/CMakeFiles/stage.stamp)

# plankora_reads_stage(TARGET...): the targets lay out installations from the
# stage or read its files, so they are built after every shipped file.
function(plankora_reads_stage)
  foreach(_target IN LISTS ARGN)
    add_dependencies(${_target} stage)
  endforeach()
endfunction()

# plankora_program(TARGET): a program of the installation; it is built into
# the stage folder beside the shipped files, which the set-up copies into an
# installation's Program folder.
# Every program carries a version block with the release (PLANKORA_RELEASE),
# which the updater reads back from the program file.
function(plankora_program target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PLANKORA_STAGE_DIR})
  set_property(GLOBAL APPEND PROPERTY PLANKORA_PROGRAMS ${target})
  plankora_shipped_files(${target} ${target})
  plankora_version_block(${target})
endfunction()

# plankora_shipped_files(TARGET NAME...): files that building TARGET puts
# into the stage folder for an installation's Program folder. The set-up
# copies the files named so (the list the stage keeps in shipped-files.txt)
# and nothing else the stage may hold; the target `stage` builds them all.
function(plankora_shipped_files target)
  set_property(GLOBAL APPEND PROPERTY PLANKORA_SHIPPED_FILES ${ARGN})
  set_property(GLOBAL APPEND PROPERTY PLANKORA_STAGE_MAKERS ${target})
endfunction()

# plankora_write_shipped_list(): writes that list into the stage folder and
# makes the target `stage`, once every folder has named its files; it writes
# the same names as the source PLANKORA_SHIPPED_NAMES_SOURCE, which the
# set-up is built with: it refuses a stage whose list lacks one of them.
set(PLANKORA_SHIPPED_NAMES_SOURCE ${CMAKE_BINARY_DIR}/generated/ShippedNames.cpp)
function(plankora_write_shipped_list)
  get_property(_shipped GLOBAL PROPERTY PLANKORA_SHIPPED_FILES)
  get_property(_makers GLOBAL PROPERTY PLANKORA_STAGE_MAKERS)
  list(SORT _shipped)
  list(JOIN _shipped "\n" _lines)
  file(GENERATE OUTPUT ${PLANKORA_STAGE_DIR}/shipped-files.txt CONTENT "${_lines}\n")
  list(TRANSFORM _shipped PREPEND ${PLANKORA_STAGE_DIR}/ OUTPUT_VARIABLE _files)
  add_custom_command(
    OUTPUT ${PLANKORA_STAGE_STAMP}
    COMMAND ${CMAKE_COMMAND} -E touch ${PLANKORA_STAGE_STAMP}
    DEPENDS ${_makers} ${_files} ${PLANKORA_STAGE_DIR}/shipped-files.txt
    COMMENT "Every shipped file is in the stage"
    VERBATIM)
  add_custom_target(stage ALL DEPENDS ${PLANKORA_STAGE_STAMP})
  set(_names "")
  foreach(_name IN LISTS _shipped)
    string(APPEND _names "        QStringLiteral(\"${_name}\"),\n")
  endforeach()
  file(CONFIGURE OUTPUT ${PLANKORA_SHIPPED_NAMES_SOURCE} CONTENT
"// Written by the build (cmake/Plankora.cmake): every file the build ships.
#include \"tools/setup/Installation.h\"

namespace plankora::setup {

QStringList requiredShippedFiles() {
    return {
${_names}    };
}

}  // namespace plankora::setup
" @ONLY)
endfunction()

# plankora_version_block(TARGET): adds the version block to a program built
# outside the stage folder.
function(plankora_version_block target)
  set(PLANKORA_VERSION_PROGRAM ${target})
  set(_block ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_block.cpp)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/VersionBlock.cpp.in ${_block} @ONLY)
  target_sources(${target} PRIVATE ${_block})
endfunction()
