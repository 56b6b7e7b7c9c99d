# What the install tests share: a fresh prefix under WORK with BUILD installed into it
# (`cmake --install`), as a user's `cmake --install build --prefix DIR` lays it out.
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/prefix
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
