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
  target_link_libraries(velkaro-admin PRIVATE velkaro_protocol_cloud PkgConfig::VELKARO_CLOUD_DEPS CLI11::CLI11)
endif()
