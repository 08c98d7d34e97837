# How a folder becomes a library, and how the build records what each one declares.
#
#   velkaro_external(<name> [TARGETS t...] [LINK l...] [INCLUDE_DIRS d...] [DEFINITIONS d...])
#       An outside library under a short name that folders refer to (velkaro_ext_<name>).
#
#   velkaro_library(<target> [USES lib...] [EXTERNAL name...] [PUBLIC_EXTERNAL name...])
#       In a folder's CMakeLists.txt: that folder's .cpp files as one static library (an interface
#       library when it has headers only). USES names the libraries of ours whose headers it
#       includes; EXTERNAL the outside libraries its .cpp files use, PUBLIC_EXTERNAL those its
#       headers expose. Nothing else is linked in: a missing USES is a link error, not luck.
#
#   velkaro_program(<name> SOURCES file... [USES lib...] [EXTERNAL name...])
#       An executable of the folder, declared like a library, built at the top of the build folder.
#
#   velkaro_test(<target> <folder> USES lib...)
#       Every .cpp under tests/<folder> as one GoogleTest binary, linked with exactly those libraries.
#       FIXTURES names CTest fixtures its tests need, ENVIRONMENT adds variables to their runs.
#
# Every velkaro_library call is written to <build>/declared_layers.tsv, which the include-rule test
# checks against the layer table in docs/ARCHITECTURE.md.

function(velkaro_external name)
  cmake_parse_arguments(A "" "" "TARGETS;LINK;INCLUDE_DIRS;DEFINITIONS" ${ARGN})
  add_library(velkaro_ext_${name} INTERFACE)
  target_link_libraries(velkaro_ext_${name} INTERFACE ${A_TARGETS} ${A_LINK})
  if(A_INCLUDE_DIRS)
    target_include_directories(velkaro_ext_${name} SYSTEM INTERFACE ${A_INCLUDE_DIRS})
  endif()
  if(A_DEFINITIONS)
    target_compile_definitions(velkaro_ext_${name} INTERFACE ${A_DEFINITIONS})
  endif()
endfunction()

function(velkaro_library target)
  cmake_parse_arguments(A "" "" "USES;PRIVATE_USES;EXTERNAL;PUBLIC_EXTERNAL" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${target} STATIC ${sources})
    set(public PUBLIC)
    set(private PRIVATE)
  else()
    add_library(${target} INTERFACE)
    set(public INTERFACE)
    set(private INTERFACE)
  endif()
  target_include_directories(${target} ${public} ${CMAKE_SOURCE_DIR}/src)
  if(NOT CMAKE_CURRENT_SOURCE_DIR MATCHES "^${CMAKE_SOURCE_DIR}/src(/|$)")
    # The programs' code includes its own headers from the top: "server/cloud/store.h".
    target_include_directories(${target} ${public} ${CMAKE_SOURCE_DIR})
  endif()
  target_link_libraries(${target} ${public} ${A_USES})
  target_link_libraries(${target} ${private} ${A_PRIVATE_USES})
  foreach(e IN LISTS A_PUBLIC_EXTERNAL)
    target_link_libraries(${target} ${public} velkaro_ext_${e})
  endforeach()
  foreach(e IN LISTS A_EXTERNAL)
    target_link_libraries(${target} ${private} velkaro_ext_${e})
  endforeach()
  velkaro_record_layer(${target} "${A_USES};${A_PRIVATE_USES}" "${A_EXTERNAL};${A_PUBLIC_EXTERNAL}")
endfunction()

function(velkaro_program name)
  cmake_parse_arguments(A "" "" "SOURCES;USES;EXTERNAL" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  # At the top of the build folder, where the scripts and the tests look for the programs.
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_USES})
  foreach(e IN LISTS A_EXTERNAL)
    target_link_libraries(${name} PRIVATE velkaro_ext_${e})
  endforeach()
  velkaro_record_layer(${name} "${A_USES}" "${A_EXTERNAL}")
endfunction()

function(velkaro_record_layer target uses externals)
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  list(REMOVE_ITEM uses "")
  list(REMOVE_ITEM externals "")
  string(REPLACE ";" "," uses "${uses}")
  string(REPLACE ";" "," externals "${externals}")
  set_property(GLOBAL APPEND PROPERTY VELKARO_DECLARED_LAYERS "${folder}\t${target}\t${uses}\t${externals}")
endfunction()

function(velkaro_test target folder)
  cmake_parse_arguments(A "" "" "USES;FIXTURES;ENVIRONMENT" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp)
  if(NOT sources)
    message(FATAL_ERROR "tests/${folder} has no tests")
  endif()
  add_executable(${target} ${sources})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${A_USES} GTest::gtest GTest::gtest_main GTest::gmock)
  # Run through `cmake -E env`: a list in the ENVIRONMENT property of discovered tests keeps only
  # its first item.
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR
    "${CMAKE_COMMAND};-E;env;VELKARO_BINARY=${CMAKE_BINARY_DIR}/velkaro;VELKARO_DATA=${CMAKE_SOURCE_DIR}/data;${A_ENVIRONMENT}")
  if(A_FIXTURES)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES FIXTURES_REQUIRED "${A_FIXTURES}")
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# Writes what the folders declared, one line per library: folder, target, uses, externals.
function(velkaro_write_declared_layers file)
  get_property(lines GLOBAL PROPERTY VELKARO_DECLARED_LAYERS)
  list(SORT lines)
  string(REPLACE ";" "\n" text "${lines}")
  file(WRITE ${file} "${text}\n")
endfunction()
