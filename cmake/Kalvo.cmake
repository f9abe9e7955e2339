# Build helpers shared by every folder.
#
# kalvo_library(<target> [DEPS <targets>...])
#   One static library from every .cpp/.c file of the calling folder (subfolders with their own
#   CMakeLists.txt are separate libraries). New files are picked up on the next build.
#
# kalvo_test(<target> [SOURCES <files>...] [DEPS <targets>...])
#   One GoogleTest binary registered with CTest; SOURCES default to every .cpp of the folder.
#   Tests run with the working directory set to the source tree so fixtures resolve, headless.

function(kalvo_library target)
  cmake_parse_arguments(KL "" "" "DEPS;SOURCES" ${ARGN})
  if(NOT KL_SOURCES)
    file(GLOB KL_SOURCES CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  endif()
  add_library(${target} STATIC ${KL_SOURCES})
  set_property(GLOBAL APPEND PROPERTY KALVO_LIBS ${target})
  if(KL_DEPS)
    target_link_libraries(${target} PUBLIC ${KL_DEPS})
  endif()
endfunction()

function(kalvo_test target)
  cmake_parse_arguments(KT "" "" "DEPS;SOURCES" ${ARGN})
  if(NOT KT_SOURCES)
    file(GLOB KT_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_executable(${target} ${KT_SOURCES})
  target_link_libraries(${target} PRIVATE ${KT_DEPS} GTest::gtest GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${target}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    PROPERTIES ENVIRONMENT "KALVO_VIDEO=headless;KALVO_CLOCK=virtual;KALVO_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    DISCOVERY_TIMEOUT 60)
endfunction()

function(kalvo_bench target)
  cmake_parse_arguments(KB "" "" "DEPS;SOURCES" ${ARGN})
  add_executable(${target} ${KB_SOURCES})
  target_link_libraries(${target} PRIVATE ${KB_DEPS} benchmark::benchmark Threads::Threads)
endfunction()
