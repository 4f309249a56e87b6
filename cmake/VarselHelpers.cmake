# One static library per source folder, so that a folder's tests link only what it needs.
# Sources are globbed: a new unit in a folder needs no CMake edit.
function(varsel_folder_library name folder)
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT _srcs)
    set(_srcs ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${_srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_features(${name} PUBLIC cxx_std_20)
  target_link_libraries(${name} PRIVATE varsel_warnings)
  if(ARGN)
    target_link_libraries(${name} PUBLIC ${ARGN})
  endif()
endfunction()

# A GoogleTest executable made of every *.cpp in a tests/ folder, run by CTest
# with a fixed locale, its own temporary folder and the test-data folder.
function(varsel_gtest name folder)
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  target_link_libraries(${name} PRIVATE varsel_test_support varsel_warnings ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    VARSEL_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}"
    VARSEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  set(_tmp ${CMAKE_CURRENT_BINARY_DIR}/tmp/${name})
  file(MAKE_DIRECTORY ${_tmp})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "LANG=C.UTF-8;LC_ALL=C.UTF-8;TMPDIR=${_tmp};VARSEL_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR};QT_QPA_PLATFORM=offscreen"
    TIMEOUT 600)
endfunction()
