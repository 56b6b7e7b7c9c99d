# Runs the platform layer's system-call check over small folders made here: a file that
# calls through the table must pass, and one that calls the system directly must fail.
function(expect_check name expected)
  set(folder ${WORK}/${name}/platform)
  file(REMOVE_RECURSE ${WORK}/${name})
  file(MAKE_DIRECTORY ${folder})
  file(WRITE ${folder}/internal_syscalls.h
    "struct SystemCalls {\n    SystemCall<ssize_t(int, const void*, size_t, int)> send;\n"
    "    SystemCall<int(int, const sockaddr*, socklen_t)> connect;\n};\n")
  file(WRITE ${folder}/piece.cpp "${ARGN}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DFOLDER=${folder} -P ${CHECK}
                  RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
  if(expected STREQUAL "pass" AND NOT result EQUAL 0)
    message(FATAL_ERROR "${name}: refused a file that calls through the table")
  elseif(expected STREQUAL "fail" AND result EQUAL 0)
    message(FATAL_ERROR "${name}: let through a direct system call")
  endif()
endfunction()

expect_check(through_the_table pass
  "// The system's calls (::send) go through the table.\n"
  "int a = sys.send(fd, b, n, 0);\nQObject::connect(button, &QPushButton::clicked, f);\n"
  "int c = ::sendto(fd, b, n, 0, to, size);\n")
expect_check(direct_send fail "int a = ::send(fd, b, n, 0);\n")
expect_check(direct_connect_at_line_start fail "::connect (fd, address, size);\n")
expect_check(direct_in_an_expression fail "if (::send(fd, b, n, 0) < 0) return;\n")
