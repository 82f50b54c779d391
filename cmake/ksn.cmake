# Helpers that give every engine library the same shape:
#   ksn-NAME/include/ksn/NAME/*.hpp   public headers
#   ksn-NAME/src/**/*.cpp             sources (globbed, so adding a file needs no CMake edit)
#   ksn-NAME/tests/*.cpp              GoogleTest cases, one executable per library

# ksn_add_library(NAME [DEPS target...] [PRIVATE_DEPS target...] [PRIVATE_INCLUDES dir...])
# Defines target ksn_NAME with alias ksn::NAME.
function(ksn_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;PRIVATE_INCLUDES" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  if(srcs)
    add_library(ksn_${name} STATIC ${srcs})
    target_include_directories(ksn_${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                               PRIVATE ${ARG_PRIVATE_INCLUDES})
    target_link_libraries(ksn_${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    # Headers only (or not yet any source): an interface library keeps dependents building.
    add_library(ksn_${name} INTERFACE)
    target_include_directories(ksn_${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(ksn_${name} INTERFACE ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
  endif()
  add_library(ksn::${name} ALIAS ksn_${name})
endfunction()

# ksn_add_tests(NAME [DEPS target...]): tests/*.cpp of the library as ksn_NAME_tests.
function(ksn_add_tests name)
  if(NOT KSN_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(ksn_${name}_tests ${srcs})
  target_link_libraries(ksn_${name}_tests PRIVATE ksn_${name} ${ARG_DEPS} GTest::gtest_main)
  gtest_discover_tests(ksn_${name}_tests DISCOVERY_MODE PRE_TEST)
endfunction()
