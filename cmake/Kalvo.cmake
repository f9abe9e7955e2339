# Build helpers shared by every folder.
#
# kalvo_library(<target> [DEPS <targets>...] [UNITY_SKIP <files>...])
#   One static library from every .cpp/.c file of the calling folder (subfolders with their own
#   CMakeLists.txt are separate libraries). New files are picked up on the next build.
#   UNITY_SKIP: sources compiled on their own in unity builds (their file-local names repeat
#   another source's of the folder).
#
# kalvo_test(<target> [SOURCES <files>...] [DEPS <targets>...] [WHOLE <libraries>... | WHOLE ALL]
#            [LABELS <labels>...])
#   One GoogleTest binary registered with CTest; SOURCES default to every .cpp of the folder;
#   LABELS are CTest labels of every test it holds (ctest -L).
#   Tests run with the working directory set to the source tree so fixtures resolve, headless.
#   WHOLE names the libraries whose static registration records the test must see (see below).
#
# The folders of one layer use each other (platform, core and math), and the program replaces
# the SDK's weak diagnostics and the global operator new, so the libraries still form link
# cycles (no library needs a later layer's: the test link_order checks that). Every program
# therefore links all of them as one group ($<LINK_GROUP:RESCAN,...>);
# engine_*/sdk_* names and link groups given in DEPS are folded into that one group (only the
# objects a program references are pulled from the archives). Other DEPS link as given.
#
# Static registration records (script functions, console types, classes) are objects that nothing
# references, so an archive member holding only records is never pulled by need. The one way to
# link them is WHOLE: each named library (ALL: every engine and SDK library) enters the group as
# $<LINK_LIBRARY:WHOLE_ARCHIVE,lib>, and the target's LINK_LIBRARY_OVERRIDE_<lib> makes the
# library's other mentions (other libraries' DEPS) agree with that feature.
function(kalvo_link_engine target)
  cmake_parse_arguments(KE "" "" "WHOLE" ${ARGN})
  get_property(all GLOBAL PROPERTY KALVO_LIBS)
  if("ALL" IN_LIST KE_WHOLE)
    set(KE_WHOLE ${all})
  endif()
  set(other)
  foreach(dep ${KE_UNPARSED_ARGUMENTS})
    if(NOT dep MATCHES "^\\$<LINK_GROUP:" AND NOT dep MATCHES "^(engine|sdk)_")
      list(APPEND other ${dep})
    endif()
  endforeach()
  set(items)
  foreach(lib ${all})
    if(lib IN_LIST KE_WHOLE)
      list(APPEND items "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
      set_property(TARGET ${target} PROPERTY LINK_LIBRARY_OVERRIDE_${lib} WHOLE_ARCHIVE)
    else()
      list(APPEND items ${lib})
    endif()
  endforeach()
  string(REPLACE ";" "," grouped "${items}")
  target_link_libraries(${target} PRIVATE "$<LINK_GROUP:RESCAN,${grouped}>" ${other})
endfunction()

function(kalvo_library target)
  cmake_parse_arguments(KL "" "" "DEPS;SOURCES;UNITY_SKIP" ${ARGN})
  if(NOT KL_SOURCES)
    file(GLOB KL_SOURCES CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  endif()
  if(NOT KL_SOURCES)
    return()  # a folder whose first source has not been written yet
  endif()
  add_library(${target} STATIC ${KL_SOURCES})
  if(KALVO_UNITY)
    # Batches of a folder's sources compile as one translation unit each (see KALVO_UNITY).
    # GCC counts every source of a batch as an included file, so a class of one source with a
    # member of that source's anonymous namespace would warn (-Wsubobject-linkage).
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON
                                               UNITY_BUILD_BATCH_SIZE ${KALVO_UNITY_BATCH})
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    if(KL_UNITY_SKIP)
      set_source_files_properties(${KL_UNITY_SKIP} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endif()
  set_property(GLOBAL APPEND PROPERTY KALVO_LIBS ${target})
  if(KL_DEPS)
    target_link_libraries(${target} PUBLIC ${KL_DEPS})
  endif()
endfunction()

# kalvo_link_whole(<target>)
#   Links every object of every engine and SDK library, for a program that must see every script
#   function, variable and class (the program itself, the script runner). On a kalvo_test target
#   it is the same as that test's WHOLE ALL.
function(kalvo_link_whole target)
  get_target_property(deferred ${target} KALVO_LINK_DEFERRED)
  if(deferred)
    set_property(TARGET ${target} PROPERTY KALVO_WHOLE ALL)
  else()
    kalvo_link_engine(${target} WHOLE ALL)
  endif()
endfunction()

# A test's engine link is made at the end of its folder's CMakeLists.txt, so that a
# kalvo_link_whole after kalvo_test still chooses the one link of that test.
function(kalvo_link_deferred target)
  get_target_property(deps ${target} KALVO_DEPS)
  get_target_property(whole ${target} KALVO_WHOLE)
  if(NOT deps)
    set(deps)
  endif()
  if(whole)
    kalvo_link_engine(${target} ${deps} WHOLE ${whole})
  else()
    kalvo_link_engine(${target} ${deps})
  endif()
endfunction()

function(kalvo_test target)
  # CASE_PROCESSES: the program's cases need a process each (they share engine state that one
  # case leaves behind), so they stay CTest tests of their own even under KALVO_TEST_PER_PROGRAM.
  cmake_parse_arguments(KT "CASE_PROCESSES" "" "DEPS;SOURCES;WHOLE;LABELS" ${ARGN})
  if(NOT KT_SOURCES)
    file(GLOB KT_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_executable(${target} ${KT_SOURCES})
  set_target_properties(${target} PROPERTIES KALVO_LINK_DEFERRED ON KALVO_DEPS "${KT_DEPS}"
                                             KALVO_WHOLE "${KT_WHOLE}")
  cmake_language(EVAL CODE "cmake_language(DEFER CALL kalvo_link_deferred [[${target}]])")
  target_link_libraries(${target} PRIVATE GTest::gtest GTest::gtest_main Threads::Threads)
  if(TARGET kalvo_test_pch)
    target_precompile_headers(${target} REUSE_FROM kalvo_test_pch)
  endif()
  target_compile_options(${target} PRIVATE ${KALVO_TEST_OPT})
  if(KALVO_TEST_PER_PROGRAM AND NOT KT_CASE_PROCESSES)
    # One CTest test runs all of the program's cases in one process (see the option).
    add_test(NAME ${target} COMMAND ${target} WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
    set_tests_properties(${target} PROPERTIES ENVIRONMENT "KALVO_VIDEO=headless;KALVO_PREFAULT=off"
                                              LABELS "${KT_LABELS}")
    return()
  endif()
  gtest_discover_tests(${target}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    # One value a property: gtest_discover_tests expands property values as lists, so a list of
    # variables would keep only its first (headless implies the virtual clock).
    PROPERTIES ENVIRONMENT "KALVO_VIDEO=headless"
               ENVIRONMENT_MODIFICATION "KALVO_PREFAULT=set:off"
               LABELS "${KT_LABELS}"
    DISCOVERY_TIMEOUT 60)
endfunction()

function(kalvo_bench target)
  cmake_parse_arguments(KB "" "" "DEPS;SOURCES" ${ARGN})
  add_executable(${target} ${KB_SOURCES})
  kalvo_link_engine(${target} ${KB_DEPS})
  target_link_libraries(${target} PRIVATE benchmark::benchmark Threads::Threads)
endfunction()

# kalvo_disc_test(<name> [PROGRAM <target>] [STATUS <n>] [EXPECT <pattern>...] [ENV <VAR=value>...]
#                 [COPY <source folder> <copy> [FONTS] [CHECKS]] [PREPARE <shell>] [CHECK <shell>]
#                 [NO_RUN] [LABELS <labels>...] [TIMEOUT <s>] [FIXTURES_SETUP <f>...]
#                 [FIXTURES_REQUIRED <f>...])
#   A CTest test that runs the real program (PROGRAM, default kalvo_traced) headless on the
#   virtual clock with the settings of ENV (KALVO_DISC among them) through expectRun.sh: it passes
#   when the program ends with STATUS (default 0) and every EXPECT pattern (extended regular
#   expressions) matches a line of its output.
#   COPY makes the disc first: <copy> (a folder of the build tree) is removed and copied afresh
#   from <source folder>, with FONTS the demo disc's fonts/ and with CHECKS the GUI tests' shared
#   discChecks.cs inside it. PREPARE runs after the copy and before the program (it writes the
#   disc's generated files), CHECK after a passing run (it checks the frames the run left); both
#   are sh commands whose failure fails the test. NO_RUN makes a test of the preparation alone
#   (a fixture that other runs of the same disc require).
function(kalvo_disc_test name)
  cmake_parse_arguments(KD "FONTS;CHECKS;NO_RUN" "PROGRAM;STATUS;PREPARE;CHECK;TIMEOUT"
                        "EXPECT;ENV;COPY;LABELS;FIXTURES_SETUP;FIXTURES_REQUIRED" ${ARGN})
  if(NOT KD_PROGRAM)
    set(KD_PROGRAM kalvo_traced)
  endif()
  if(NOT DEFINED KD_STATUS)
    set(KD_STATUS 0)
  endif()
  set(expect_run ${CMAKE_SOURCE_DIR}/tests/scriptRunner/expectRun.sh)
  set(run ${expect_run} ${KD_STATUS} ${KD_EXPECT} -- env KALVO_VIDEO=headless KALVO_CLOCK=virtual
          ${KD_ENV} $<TARGET_FILE:${KD_PROGRAM}>)
  set(steps)
  if(KD_COPY)
    list(GET KD_COPY 0 from)
    list(GET KD_COPY 1 to)
    list(APPEND steps "rm -rf '${to}' && cp -r '${from}' '${to}'")
    if(KD_FONTS)
      list(APPEND steps "cp -r '${CMAKE_SOURCE_DIR}/disc/fonts' '${to}/fonts'")
    endif()
    if(KD_CHECKS)
      list(APPEND steps "cp '${CMAKE_SOURCE_DIR}/tests/src/gui/discChecks.cs' '${to}/discChecks.cs'")
    endif()
  endif()
  if(KD_PREPARE)
    list(APPEND steps "${KD_PREPARE}")
  endif()
  if(NOT steps AND NOT KD_CHECK AND NOT KD_NO_RUN)
    add_test(NAME ${name} COMMAND ${run})
  else()
    if(NOT KD_NO_RUN)
      # The run as one sh word list: every argument single-quoted.
      set(words)
      foreach(arg ${run})
        string(REPLACE "'" "'\\''" arg "${arg}")
        string(APPEND words " '${arg}'")
      endforeach()
      string(STRIP "${words}" words)
      list(APPEND steps "${words}")
      if(KD_CHECK)
        list(APPEND steps "${KD_CHECK}")
      endif()
    endif()
    list(JOIN steps " && " script)
    add_test(NAME ${name} COMMAND sh -c "${script}")
  endif()
  foreach(property LABELS TIMEOUT FIXTURES_SETUP FIXTURES_REQUIRED)
    if(KD_${property})
      set_tests_properties(${name} PROPERTIES ${property} "${KD_${property}}")
    endif()
  endforeach()
endfunction()
