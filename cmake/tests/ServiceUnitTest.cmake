# The installed systemd user unit: installed under share/systemd/user of the prefix given
# at install time, starting that prefix's command, and (where systemd-analyze is at
# hand) a unit systemd accepts. Run as: cmake -DBUILD=... -DWORK=... -P ServiceUnitTest.cmake
include(${CMAKE_CURRENT_LIST_DIR}/InstallPrefix.cmake)
set(unit ${WORK}/prefix/share/systemd/user/pelican-courier-receive.service)
if(NOT EXISTS ${unit})
  message(FATAL_ERROR "not installed: ${unit}")
endif()
file(STRINGS ${unit} lines)
foreach(expected
    "ExecStart=${WORK}/prefix/bin/pelican-courier receive"
    "Restart=on-failure"
    "WantedBy=default.target")
  list(FIND lines "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the unit lacks the line: ${expected}")
  endif()
endforeach()
list(FILTER lines INCLUDE REGEX "^Description=.+")
if(NOT lines)
  message(FATAL_ERROR "the unit has no Description")
endif()
find_program(SYSTEMD_ANALYZE systemd-analyze)
if(SYSTEMD_ANALYZE)
  execute_process(COMMAND ${SYSTEMD_ANALYZE} verify ${unit} RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "systemd-analyze verify refuses the unit: ${errors}")
  endif()
endif()
