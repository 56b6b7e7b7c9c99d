# Fails when a source file of FOLDER (named NAME) includes what it may not:
#   - a header of the tree from a folder not in ALLOWED (comma-separated) nor NAME itself;
#   - any header in angle brackets that is not the C++ standard library's: Qt, the C
#     library's <x.h> and Linux's <sys/x.h> are the platform layer's alone.
# Tests (FOLDER/tests) and fuzz targets (FOLDER/fuzz) are not program code and are not
# checked. Run as: cmake -DFOLDER=... -DNAME=... -DALLOWED=a,b -P CheckLayout.cmake
string(REPLACE "," ";" allowed "${ALLOWED}")
list(APPEND allowed ${NAME})
file(GLOB files ${FOLDER}/*.cpp ${FOLDER}/*.h)
set(faults "")
foreach(file ${files})
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${lines})
    if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(target ${CMAKE_MATCH_1})
      if(target MATCHES "^([^/]+)/")
        list(FIND allowed ${CMAKE_MATCH_1} at)
        if(at EQUAL -1)
          list(APPEND faults "${file}: ${NAME}/ may not use ${CMAKE_MATCH_1}/ (\"${target}\")")
        endif()
      elseif(NOT target STREQUAL "embedded_files.h")
        list(APPEND faults "${file}: \"${target}\" names no folder")
      endif()
    elseif(line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
      set(target ${CMAKE_MATCH_1})
      # The standard library's headers are lower-case names without an extension.
      if(NOT target MATCHES "^[a-z_]+$")
        list(APPEND faults "${file}: <${target}> belongs to the platform layer")
      endif()
    endif()
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Include outside the folder's layout:\n  ${text}")
endif()
