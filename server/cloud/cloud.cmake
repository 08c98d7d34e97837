# The cloud service, its protocol, the game's client, the developers' tool, their tests, fuzz
# targets and benchmark. Included once from the top-level CMakeLists.txt, after the platform
# libraries exist.

pkg_check_modules(VELKARO_CLOUD_DEPS REQUIRED IMPORTED_TARGET sqlite3 libpq libsodium cpp-httplib libcurl tomlplusplus)

# Shared by the service, its clients and the developers' tool: wire bodies, paths, the records.
velkaro_library(velkaro_protocol_cloud src/protocol/cloud nlohmann_json::nlohmann_json)

# Everything of velkaro-cloud but main(), so the game's embedded mode and the tests run the same code.
velkaro_library(velkaro_cloud_service server/cloud velkaro_protocol_cloud PkgConfig::VELKARO_CLOUD_DEPS)
target_include_directories(velkaro_cloud_service PUBLIC ${CMAKE_SOURCE_DIR}/server/cloud)
add_executable(velkaro-cloud server/cloud/main/main.cpp)
target_link_libraries(velkaro-cloud PRIVATE velkaro_cloud_service CLI11::CLI11)

if(TARGET velkaro_platform_cloud)
  target_link_libraries(velkaro_platform_cloud PUBLIC velkaro_protocol_cloud PRIVATE velkaro_cloud_service
                        PkgConfig::VELKARO_CLOUD_DEPS)
endif()

file(GLOB velkaro_admin_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/admin/*.cpp)
if(velkaro_admin_sources)
  add_executable(velkaro-admin ${velkaro_admin_sources})
  # The service library only for its secret-file reader; the tool speaks HTTP like any client.
  target_link_libraries(velkaro-admin PRIVATE velkaro_cloud_service CLI11::CLI11)
endif()

if(VELKARO_TESTS)
  # A real service for the tests, on SQLite or on the throwaway PostgreSQL cluster below.
  add_library(velkaro_cloud_testing STATIC tests/support/cloud/test_cloud.cpp)
  target_include_directories(velkaro_cloud_testing PUBLIC ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(velkaro_cloud_testing PUBLIC velkaro_cloud_service)

  # One cluster for the whole run: started before the first test that needs it and stopped after
  # the last, also when tests fail.
  set(VELKARO_PG_STATE ${CMAKE_BINARY_DIR}/cloud-postgres.url)
  add_test(NAME cloud_postgres_start COMMAND ${CMAKE_SOURCE_DIR}/tests/server/cloud/postgres_cluster.sh start ${VELKARO_PG_STATE})
  add_test(NAME cloud_postgres_stop COMMAND ${CMAKE_SOURCE_DIR}/tests/server/cloud/postgres_cluster.sh stop ${VELKARO_PG_STATE})
  set_tests_properties(cloud_postgres_start PROPERTIES FIXTURES_SETUP cloud_postgres)
  set_tests_properties(cloud_postgres_stop PROPERTIES FIXTURES_CLEANUP cloud_postgres)

  function(velkaro_cloud_test name dir)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    add_executable(${name} ${sources})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES
                         FIXTURES_REQUIRED cloud_postgres
                         ENVIRONMENT "VELKARO_TEST_POSTGRES_URL_FILE=${VELKARO_PG_STATE};VELKARO_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  endfunction()
  velkaro_cloud_test(test_cloud_protocol tests/protocol/cloud velkaro_protocol_cloud)
  velkaro_cloud_test(test_cloud_service tests/server/cloud velkaro_cloud_testing)
endif()
if(VELKARO_TESTS AND TARGET velkaro_platform_cloud)
  velkaro_cloud_test(test_cloud_client tests/platform/cloud velkaro_platform_cloud velkaro_core velkaro_cloud_testing)
endif()
if(VELKARO_TESTS)
  # The binaries as an operator runs them, and the admin page in headless chromium.
  add_test(NAME cloud_admin_tools COMMAND ${CMAKE_SOURCE_DIR}/tests/server/cloud/admin/admin_tools_test.sh
           ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR}/.tools/npm/node_modules)
  set_tests_properties(cloud_admin_tools PROPERTIES TIMEOUT 120)
endif()
if(VELKARO_TESTS)
  # The short form of the kill -9 run; the long one (1,000 kills) is a measurement, run by hand.
  add_test(NAME cloud_kill_during_writes COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/server/cloud/kill_test.py
           $<TARGET_FILE:velkaro-cloud> 20)
  set_tests_properties(cloud_kill_during_writes PROPERTIES TIMEOUT 120)
endif()
if(VELKARO_BENCH)
  add_executable(velkaro_cloud_bench bench/cloud/cloud_bench.cpp)
  target_link_libraries(velkaro_cloud_bench PRIVATE velkaro_cloud_service benchmark::benchmark)
endif()
if(VELKARO_TESTS)
  # The decoders' fuzz targets, built with clang's libFuzzer, for a few seconds each.
  add_test(NAME cloud_fuzz COMMAND ${CMAKE_COMMAND} -E env VELKARO_FUZZ_BUILD=${CMAKE_BINARY_DIR}/fuzz
           ${CMAKE_SOURCE_DIR}/scripts/fuzz-cloud 5)
  set_tests_properties(cloud_fuzz PROPERTIES TIMEOUT 240)
endif()
