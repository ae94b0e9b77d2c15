# Adds every direct subfolder that has a CMakeLists.txt, in name order, so each subsystem
# owns its own build file and adding one never edits a shared list.
function(pondra_add_subdirectories)
  file(GLOB children RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt")
  list(SORT children)
  foreach(child IN LISTS children)
    get_filename_component(dir "${child}" DIRECTORY)
    add_subdirectory("${dir}")
  endforeach()
endfunction()

# pondra_add_test(NAME src... LIBS lib...): one GoogleTest executable, discovered by ctest; its
# cases carry the executable's name as their label (ctest -L net_room_tests).
function(pondra_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE pondra_warnings GTest::gtest GTest::gmock GTest::gtest_main ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/common)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "PONDRA_ASSETS=${PONDRA_ASSETS_DIR}" LABELS ${name})
endfunction()
