# Makes the disc of a script test folder: the folder's makeDisc.py writes its data into DISC,
# then the folder's .cs and .bas files are copied onto it, since the runner's folder is the disc.
#   cmake -DPYTHON=python3 -DSCRIPTS=<folder> -DDISC=<disc> -P makeScriptDisc.cmake
execute_process(COMMAND ${PYTHON} ${SCRIPTS}/makeDisc.py ${DISC} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${SCRIPTS}/makeDisc.py ${DISC} failed: ${result}")
endif()
file(GLOB scripts ${SCRIPTS}/*.cs ${SCRIPTS}/*.bas)
file(COPY ${scripts} DESTINATION ${DISC})
