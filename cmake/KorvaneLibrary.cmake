# One static library per folder, built from every source file the folder holds.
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
endfunction()

# One test program per folder of tests/, every case registered with CTest. With SERVERS the cases run
# between the start and stop of the loopback FTP and SFTP servers (the TransferServers fixture).
function(korvane_test_folder folder)
  cmake_parse_arguments(ARG "SERVERS" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(target korvane_${folder}_tests)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_DEPENDS} korvane_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  if(ARG_SERVERS)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 300 FIXTURES_REQUIRED TransferServers
                                    ENVIRONMENT KORVANE_TEST_SERVERS=${KORVANE_TEST_SERVERS_FILE})
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()
