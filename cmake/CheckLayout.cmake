# Fails when a source file of FOLDER (named NAME) includes what it may not:
#   - a header of the tree from a folder not in ALLOWED (comma-separated) nor NAME itself;
#   - any header in angle brackets that is not one of the standard library's below: Qt,
#     the C library's <x.h>, Linux's <sys/x.h> and the standard headers that reach the
#     system (files, streams on files or the console, threads, signals, the clock's
#     calendar, the locale, random devices) are the platform layer's alone;
#   - an include written through a macro, whose header no check can see.
# Tests (FOLDER/tests) and fuzz targets (FOLDER/fuzz) are not program code and are not
# checked. Run as: cmake -DFOLDER=... -DNAME=... -DALLOWED=a,b -P CheckLayout.cmake
string(REPLACE "," ";" allowed "${ALLOWED}")
list(APPEND allowed ${NAME})

# The standard headers the program's code may include: computation, containers, text in
# memory, and waiting inside the process. Left out because they reach the system:
# <filesystem>, <fstream>, <iostream>, <thread>, <future> (std::async starts threads),
# <execution> (parallel algorithms do), <csignal>, <ctime>, <clocale>, <locale>,
# <random> (std::random_device), <syncstream>, <print>, <stacktrace>; threads, files,
# time and signals go through the platform layer, where tests can reach them.
# Kept, and why:
#   <mutex>, <shared_mutex>, <condition_variable>, <semaphore>, <latch>, <barrier>,
#   <atomic>, <stop_token>: the layer's threads wait on them inside the process; no
#   file, socket or process is touched.
#   <chrono>: the durations of the timed waits above (<condition_variable> brings it in
#   anyway); the program reads the time through the layer (GetTickCount).
#   <cstdio>: formatting (snprintf) and the diagnostic lines the program writes to its
#   standard output and error; its file functions are not for the program's code.
#   <cstdlib>: std::rand, std::abs, std::strtol and the like.
set(standard_headers
  algorithm any array atomic barrier bit bitset cassert cctype cerrno cfloat charconv chrono
  cinttypes climits cmath compare complex concepts condition_variable coroutine cstdarg cstddef
  cstdint cstdio cstdlib cstring cuchar cwchar cwctype deque exception expected format
  forward_list functional initializer_list iomanip ios iosfwd istream iterator latch limits list
  map memory memory_resource mutex new numbers numeric optional ostream queue ranges ratio regex
  scoped_allocator semaphore set shared_mutex source_location span sstream stack stdexcept
  stop_token streambuf string string_view system_error tuple type_traits typeindex typeinfo
  unordered_map unordered_set utility valarray variant vector version)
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
      list(FIND standard_headers "${target}" at)
      if(at EQUAL -1)
        list(APPEND faults "${file}: <${target}> belongs to the platform layer")
      endif()
    else()
      string(STRIP "${line}" written)
      list(APPEND faults "${file}: \"${written}\" names its header through a macro")
    endif()
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Include outside the folder's layout:\n  ${text}")
endif()
