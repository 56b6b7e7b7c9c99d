# Fails when a file of the platform layer (FOLDER) makes one of the system calls of its
# table (FOLDER/internal_syscalls.h) directly, "::send(", instead of through the table,
# "sys.send(": each such call must be one a test can bend. The table's own file and the
# bends (syscalls.cpp, faults.cpp) make the system's calls by design.
# Run as: cmake -DFOLDER=... -P CheckSyscalls.cmake
file(READ ${FOLDER}/internal_syscalls.h table)
# An entry is "SystemCall<signature> name;" (the signatures hold no ";").
string(REGEX MATCHALL "SystemCall<[^\n;{]*>[ \t]+[a-z0-9_]+" entries "${table}")
set(names "")
foreach(entry ${entries})
  string(REGEX REPLACE ".*[ \t]" "" name "${entry}")
  list(APPEND names ${name})
endforeach()
if(NOT names)
  message(FATAL_ERROR "${FOLDER}/internal_syscalls.h lists no system call")
endif()
file(GLOB files ${FOLDER}/*.cpp)
set(faults "")
foreach(file ${files})
  get_filename_component(base ${file} NAME)
  if(base STREQUAL "syscalls.cpp" OR base STREQUAL "faults.cpp")
    continue()
  endif()
  file(READ ${file} text)
  foreach(name ${names})
    # "::name(" as a call of the system's own, not "Class::name(" nor "sys.name(".
    if(text MATCHES "(^|[^A-Za-z0-9_:])::${name}[ \t]*\\(")
      list(APPEND faults "${file}: calls ::${name} directly (sys.${name} is the call tests can bend)")
    endif()
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "System call outside the table:\n  ${text}")
endif()
