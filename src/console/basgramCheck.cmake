# Runs bison on a grammar whose conflicts are settled by bison's defaults and fails unless the
# conflict counts are exactly the expected ones (bison's %expect cannot pin reduce/reduce
# conflicts of an LALR parser).
#   cmake -DBISON=<exe> -DINPUT=<.y> -DOUTPUT=<.cpp> -DHEADER=<.h> -DEXPECT_SR=<n> -DEXPECT_RR=<n> -P
execute_process(
  COMMAND ${BISON} -Wall -Wno-yacc -Wno-other -Wno-deprecated --defines=${HEADER} -o ${OUTPUT} ${INPUT}
  RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "bison failed on ${INPUT}:\n${err}")
endif()
set(sr 0)
set(rr 0)
if(err MATCHES "([0-9]+) shift/reduce conflict")
  set(sr ${CMAKE_MATCH_1})
endif()
if(err MATCHES "([0-9]+) reduce/reduce conflict")
  set(rr ${CMAKE_MATCH_1})
endif()
if(NOT sr EQUAL EXPECT_SR OR NOT rr EQUAL EXPECT_RR)
  file(REMOVE ${OUTPUT} ${HEADER})
  message(FATAL_ERROR "${INPUT}: expected ${EXPECT_SR} shift/reduce and ${EXPECT_RR} "
                      "reduce/reduce conflicts, got ${sr} and ${rr}\n${err}")
endif()
