# Build helpers shared by every folder.
#
# kalvo_library(<target> [DEPS <targets>...])
#   One static library from every .cpp/.c file of the calling folder (subfolders with their own
#   CMakeLists.txt are separate libraries). New files are picked up on the next build.
#
# kalvo_test(<target> [SOURCES <files>...] [DEPS <targets>...])
#   One GoogleTest binary registered with CTest; SOURCES default to every .cpp of the folder.
#   Tests run with the working directory set to the source tree so fixtures resolve, headless.
#
# Engine and SDK libraries call each other through start-up hooks and seams, so they form link
# cycles. Every program therefore links all of them as one group ($<LINK_GROUP:RESCAN,...>);
# engine_*/sdk_* names and link groups given in DEPS are folded into that one group (only the
# objects a program references are pulled from the archives). Other DEPS link as given.
function(kalvo_link_engine target)
  get_property(all GLOBAL PROPERTY KALVO_LIBS)
  set(other)
  foreach(dep ${ARGN})
    if(NOT dep MATCHES "^\\$<LINK_GROUP:" AND NOT dep MATCHES "^(engine|sdk)_")
      list(APPEND other ${dep})
    endif()
  endforeach()
  string(REPLACE ";" "," grouped "${all}")
  target_link_libraries(${target} PRIVATE "$<LINK_GROUP:RESCAN,${grouped}>" ${other})
endfunction()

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

# kalvo_link_whole(<target>)
#   Links every object of every engine and SDK library: script functions, variables and classes
#   register through static records that nothing references, so a program that must see all of
#   them (the program itself, the script runner, the registration listing) takes the archives
#   whole. Link options come before the libraries on the command line, so the whole archives are
#   read first and the link group after them finds everything defined.
function(kalvo_link_whole target)
  get_property(all GLOBAL PROPERTY KALVO_LIBS)
  set(whole)
  foreach(lib ${all})
    list(APPEND whole "$<TARGET_FILE:${lib}>")
  endforeach()
  add_dependencies(${target} ${all})
  target_link_options(${target} PRIVATE -Wl,--whole-archive ${whole} -Wl,--no-whole-archive)
  kalvo_link_engine(${target})
endfunction()

function(kalvo_test target)
  cmake_parse_arguments(KT "" "" "DEPS;SOURCES" ${ARGN})
  if(NOT KT_SOURCES)
    file(GLOB KT_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_executable(${target} ${KT_SOURCES})
  kalvo_link_engine(${target} ${KT_DEPS})
  target_link_libraries(${target} PRIVATE GTest::gtest GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${target}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    PROPERTIES ENVIRONMENT "KALVO_VIDEO=headless;KALVO_CLOCK=virtual;KALVO_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    DISCOVERY_TIMEOUT 60)
endfunction()

function(kalvo_bench target)
  cmake_parse_arguments(KB "" "" "DEPS;SOURCES" ${ARGN})
  add_executable(${target} ${KB_SOURCES})
  kalvo_link_engine(${target} ${KB_DEPS})
  target_link_libraries(${target} PRIVATE benchmark::benchmark Threads::Threads)
endfunction()
