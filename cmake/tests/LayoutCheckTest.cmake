# Runs the include check over small folders made here: one that keeps to its layout
# must pass, and each that crosses it must fail.
function(expect_check name expected)
  set(folder ${WORK}/${name}/core)
  file(REMOVE_RECURSE ${WORK}/${name})
  file(MAKE_DIRECTORY ${folder})
  file(WRITE ${folder}/piece.cpp "${ARGN}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DFOLDER=${folder} -DNAME=core -DALLOWED=platform,resources
                          -P ${CHECK} RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
  if(expected STREQUAL "pass" AND NOT result EQUAL 0)
    message(FATAL_ERROR "${name}: refused a folder that keeps to its layout")
  elseif(expected STREQUAL "fail" AND result EQUAL 0)
    message(FATAL_ERROR "${name}: let through an include that crosses the layout")
  endif()
endfunction()

expect_check(keeps_to_layout pass
  "#include <string>\n#include <cstdint>\n#include \"platform/winbase.h\"\n#include \"core/piece.h\"\n")
expect_check(qt_header fail "#include <QString>\n")
expect_check(qt_module_header fail "#include <QtCore/QString>\n")
expect_check(linux_header fail "#include <sys/socket.h>\n")
expect_check(c_library_header fail "#include <unistd.h>\n")
expect_check(folder_above fail "#include \"shell/main_dialog.h\"\n")
expect_check(sibling_not_used fail "#include \"transfer/receiver.h\"\n")

# The standard library's headers that only compute or wait inside the process pass; those
# that reach the system are the platform layer's.
expect_check(computing_standard_headers pass
  "#include <algorithm>\n#include <atomic>\n#include <chrono>\n#include <condition_variable>\n"
  "#include <cstdio>\n#include <cstring>\n#include <map>\n#include <mutex>\n#include <sstream>\n")
foreach(header filesystem fstream iostream thread future execution csignal ctime locale random)
  expect_check(system_header_${header} fail "#include <${header}>\n")
endforeach()
expect_check(unknown_lower_case_header fail "#include <unistd>\n")

# An include written through a macro names a header no check can see.
expect_check(include_through_a_macro fail "#define PIECE \"core/piece.h\"\n#include PIECE\n")
expect_check(indented_include_through_a_macro fail "#  include HEADER_OF(piece)\n")
