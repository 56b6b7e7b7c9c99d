# The program's folders and the one-way graph between them. Each folder is a library
# that links only the folders it uses, and every folder comes after all it uses:
#
#   platform <- resources <- core <- selection <- transfer <- discovery
#                            core <- banner
#   platform resources core selection transfer discovery <- command (the command line)
#   shell (the main dialog and WinMain) on top of all but command
#
# The sender runs the selection's analysis, and discovery answers a peer through the
# transfer's address announcement; nothing points back the other way.
set(PELICAN_USES_resources platform)
set(PELICAN_USES_core platform resources)
set(PELICAN_USES_selection platform resources core)
set(PELICAN_USES_transfer platform resources core selection)
set(PELICAN_USES_discovery platform resources core selection transfer)
set(PELICAN_USES_banner platform resources core)
set(PELICAN_USES_command platform resources core selection transfer discovery)
set(PELICAN_USES_shell platform resources core selection transfer discovery banner)
set(PELICAN_FOLDERS resources core selection transfer discovery banner command shell)

set(PELICAN_LAYOUT_CHECK ${CMAKE_CURRENT_LIST_DIR}/CheckLayout.cmake)
# The checks' stamps; Ninja makes the folder of an output itself, Make does not.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/layout)
set(PELICAN_SYSCALL_CHECK ${CMAKE_CURRENT_LIST_DIR}/CheckSyscalls.cmake)

# One folder's library: its .cpp files (tests and fuzz targets apart), linked to the
# libraries of the folders it uses, and an include check that fails the build when a
# file of the folder includes a folder it may not use, or a header of Qt or Linux.
function(pelican_folder_library folder)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  add_library(pelican_${folder} STATIC ${sources} ${headers} ${ARGN})
  set(linked "")
  foreach(used ${PELICAN_USES_${folder}})
    list(APPEND linked pelican_${used})
  endforeach()
  target_link_libraries(pelican_${folder} PUBLIC ${linked})
  pelican_warnings(pelican_${folder})

  list(JOIN PELICAN_USES_${folder} "," allowed)
  set(stamp ${CMAKE_BINARY_DIR}/layout/${folder}.checked)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DFOLDER=${CMAKE_SOURCE_DIR}/${folder} -DNAME=${folder} "-DALLOWED=${allowed}"
            -P ${PELICAN_LAYOUT_CHECK}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${sources} ${headers} ${PELICAN_LAYOUT_CHECK} ${CMAKE_CURRENT_LIST_FILE}
    COMMENT "Checking the includes of ${folder}/" VERBATIM)
  add_custom_target(pelican_${folder}_layout DEPENDS ${stamp})
  add_dependencies(pelican_${folder} pelican_${folder}_layout)
endfunction()

# The platform layer's check: its files make the system calls of its table only through
# the table (platform/internal_syscalls.h), so that tests can bend every one of them.
function(pelican_platform_syscall_check)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/*.cpp)
  set(stamp ${CMAKE_BINARY_DIR}/layout/platform-syscalls.checked)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DFOLDER=${CMAKE_SOURCE_DIR}/platform -P ${PELICAN_SYSCALL_CHECK}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${sources} ${CMAKE_SOURCE_DIR}/platform/internal_syscalls.h ${PELICAN_SYSCALL_CHECK}
    COMMENT "Checking the system calls of platform/" VERBATIM)
  add_custom_target(pelican_platform_syscalls DEPENDS ${stamp})
  add_dependencies(pelican_platform pelican_platform_syscalls)
endfunction()
