# talmora_library(name [sources...]): a static library of the .cpp files of the calling
# folder (and of the given sub-folders' globs); an interface library while the folder
# has no sources yet, so that dependants link either way.
function(talmora_library name)
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(sub ${ARGN})
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${globs})
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    set(${name}_SCOPE PUBLIC PARENT_SCOPE)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    set(${name}_SCOPE INTERFACE PARENT_SCOPE)
  endif()
endfunction()

# talmora_test(name LABEL label LIBS libs... [SOURCES files...]): one GoogleTest program,
# by default of every .cpp file of the calling folder, its tests registered with CTest under
# the label. Tests with label gui or e2e run under the X display that scripts/test starts.
# [PROPERTIES props...] adds test properties, e.g. ENVIRONMENT.
function(talmora_test name)
  cmake_parse_arguments(T "" "LABEL" "LIBS;SOURCES;PROPERTIES" ${ARGN})
  if(NOT T_SOURCES)
    file(GLOB T_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} talmora_private_home GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  set(props LABELS ${T_LABEL} ${T_PROPERTIES})
  if(T_LABEL STREQUAL "unit")
    add_dependencies(talmora_unit_tests ${name})
  endif()
  # Tests on the one X display run one at a time: a click must not land in another test's window.
  if(T_LABEL STREQUAL "gui" OR T_LABEL STREQUAL "e2e")
    list(APPEND props RESOURCE_LOCK x_display)
  endif()
  gtest_discover_tests(${name} PROPERTIES ${props} DISCOVERY_TIMEOUT 60
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
