# One static library per folder, built from every source file the folder holds. Each is listed in the global
# property KORVANE_ENGINE_TARGETS: the libraries below the desktop window, which must stay free of Qt.
function(korvane_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${name} ${scope} ${ARG_DEPENDS})
  set_property(GLOBAL APPEND PROPERTY KORVANE_ENGINE_TARGETS ${name})
endfunction()

# One test program per folder of tests/, every case registered with CTest. With SERVERS the cases run
# between the start and stop of the loopback FTP and SFTP servers (the TransferServers fixture). With OWN_MAIN
# the folder brings its own main(); ENVIRONMENT adds variables to every case's run.
function(korvane_test_folder folder)
  cmake_parse_arguments(ARG "SERVERS;OWN_MAIN" "" "DEPENDS;SOURCES;ENVIRONMENT" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  list(APPEND sources ${ARG_SOURCES})
  if(NOT sources)
    return()
  endif()
  set(target korvane_${folder}_tests)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_DEPENDS} korvane_testsupport GTest::gtest GTest::gmock)
  if(NOT ARG_OWN_MAIN)
    target_link_libraries(${target} PRIVATE GTest::gtest_main)
  endif()
  set(properties TIMEOUT 300)
  set(environment ${ARG_ENVIRONMENT})
  if(KORVANE_SANITIZE)
    list(APPEND environment
         LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan-suppressions.txt:print_suppressions=0)
  endif()
  if(ARG_SERVERS)
    list(APPEND environment KORVANE_TEST_SERVERS=${KORVANE_TEST_SERVERS_FILE})
    list(APPEND properties FIXTURES_REQUIRED TransferServers)
  endif()
  # The variables are set on the discovered cases by a file that CTest reads after the discovered list: handed
  # through gtest_discover_tests, only the first variable of a list would arrive.
  if(environment)
    set(environment_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cmake)
    file(WRITE ${environment_file}
         "if(${target}_TESTS)\n  set_tests_properties(\${${target}_TESTS} PROPERTIES ENVIRONMENT \"${environment}\")\nendif()\n")
  endif()
  # Without parameter values in the names: a value without a printer is shown as its raw bytes, which
  # change from build to build. Cases are named by their suite's name generator, or numbered.
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES ${properties})
  if(environment)
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${environment_file})
  endif()
endfunction()
