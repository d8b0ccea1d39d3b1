# Fails when a program links a Qt library beyond Qt Core: run as
#   cmake -DPROGRAM=path -P NoQtBeyondCore.cmake
execute_process(COMMAND ldd "${PROGRAM}" OUTPUT_VARIABLE linked RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "ldd could not read ${PROGRAM}")
endif()
string(REGEX MATCHALL "libQt6[A-Za-z]+" qt "${linked}")
list(REMOVE_DUPLICATES qt)
list(REMOVE_ITEM qt libQt6Core)
if(qt)
  message(FATAL_ERROR "${PROGRAM} links ${qt} besides Qt Core")
endif()
