# The test programs: one per test file (FOLDER/tests/NAME_test.cpp), each linked with the
# files of FOLDER/tests/support/ and with the library of its folder. Tests are not the
# program: they may use Qt and Linux directly (to look at a widget, to make a network
# namespace), so every test program links Qt.
#
# Run as root, every test program enters a network namespace of its own as it starts
# (platform/test_main.cpp), so tests bind port 2904 side by side and never meet a
# running copy of the program; without root they share the machine's port under a lock.
execute_process(COMMAND id -u OUTPUT_VARIABLE PELICAN_TEST_UID OUTPUT_STRIP_TRAILING_WHITESPACE)

# The layer's main() for tests: fresh HOME and XDG directories, the toolkit, GoogleTest.
# Test programs link both halves of the layer: the window half resolves the window calls
# of the folders' window code.
add_library(pelican_test_main STATIC platform/test_main.cpp platform/test_process_maps.cpp)
target_compile_definitions(pelican_test_main PRIVATE PLATFORM_IMPLEMENTATION)
target_link_libraries(pelican_test_main PUBLIC pelican_platform ${PLATFORM_WINDOW_HALF} GTest::gtest GTest::gmock
                      PRIVATE ${QT_LIBRARIES})
pelican_warnings(pelican_test_main)

# The program's own resource table as the test programs' instance; the layer's tests
# bring a small table of their own instead (platform/tests/support/).
add_library(pelican_program_test_resources STATIC tests/support/program_test_resources.cpp)
target_link_libraries(pelican_program_test_resources PUBLIC pelican_resources)
pelican_warnings(pelican_program_test_resources)

# The face the engine's tests run it with, in place of the main window (the bench's peer
# uses it too).
add_library(pelican_recording_face STATIC tests/support/recording_face.cpp)
target_link_libraries(pelican_recording_face PUBLIC pelican_selection)
pelican_warnings(pelican_recording_face)

function(pelican_tests area library)
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${area}/tests/*.cpp)
  file(GLOB support_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${area}/tests/support/*.cpp)
  string(REPLACE "/" "_" prefix ${area})
  foreach(test_source ${test_sources})
    get_filename_component(base ${test_source} NAME_WE)
    set(name ${prefix}_${base})
    add_executable(${name} ${test_source} ${support_sources})
    target_link_libraries(${name} PRIVATE pelican_test_main ${library} ${ARGN} ${QT_LIBRARIES})
    pelican_warnings(${name})
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;PELICAN_SOURCE_DIR=${CMAKE_SOURCE_DIR}" TIMEOUT 900)
    if(NOT PELICAN_TEST_UID STREQUAL "0")
      set_tests_properties(${name} PROPERTIES RESOURCE_LOCK port2904)
    endif()
  endforeach()
endfunction()

# The layer stands alone: its tests see no part of the program.
pelican_tests(platform pelican_platform)
foreach(folder ${PELICAN_FOLDERS})
  if(folder STREQUAL "transfer" OR folder STREQUAL "discovery")
    pelican_tests(${folder} pelican_${folder} pelican_program_test_resources pelican_recording_face)
  else()
    pelican_tests(${folder} pelican_${folder} pelican_program_test_resources)
  endif()
endforeach()
pelican_tests(tests/e2e pelican_shell pelican_program_test_resources)

# The two-host test starts this driver, the program's code steered through its windows.
add_executable(pelican_e2e_driver tests/e2e/driver/e2e_driver.cpp)
target_link_libraries(pelican_e2e_driver PRIVATE pelican_test_main pelican_shell pelican_program_test_resources)
pelican_warnings(pelican_e2e_driver)
set_property(TEST tests_e2e_two_hosts_test tests_e2e_discovery_test APPEND PROPERTY
  ENVIRONMENT "PELICAN_E2E_DRIVER=$<TARGET_FILE:pelican_e2e_driver>")
# The signals test runs the built program itself: the command, which becomes the window
# program.
set_property(TEST tests_e2e_signals_test APPEND PROPERTY ENVIRONMENT "PELICAN_PROGRAM=$<TARGET_FILE:pelican-courier>")
# The command's own test looks at the built command, which starts the window program.
set_property(TEST platform_command_entry_test APPEND PROPERTY ENVIRONMENT "PELICAN_COMMAND=$<TARGET_FILE:pelican-courier>")
# A program on the core half alone, which the core half's test starts and looks at.
add_executable(pelican_core_probe platform/tests/probe/core_probe.cpp)
target_link_libraries(pelican_core_probe PRIVATE pelican_platform)
pelican_warnings(pelican_core_probe)
set_property(TEST platform_core_half_test APPEND PROPERTY ENVIRONMENT "PELICAN_CORE_PROBE=$<TARGET_FILE:pelican_core_probe>")
add_dependencies(platform_core_half_test pelican_core_probe)
foreach(test tests_e2e_signals_test platform_command_entry_test platform_power_test)
  add_dependencies(${test} pelican-courier pelican-courier-window pelican-courier-power)
endforeach()

# The command line's process tests run the built program as a user would, against peers
# of the transfer tests' raw sockets and, across two hosts, in the two-host tests'
# namespaces; the same-stream test runs the window's sender in process beside it, with
# the tests' recording face.
foreach(name command_send_exit_status_test command_send_receive_namespaces_test command_receive_signals_test
             command_same_stream_test command_no_gui_libraries_test)
  target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/transfer/tests/support/raw_peer.cpp
                                 ${CMAKE_SOURCE_DIR}/tests/e2e/tests/support/hosts.cpp)
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "PELICAN_PROGRAM=$<TARGET_FILE:pelican-courier>")
  add_dependencies(${name} pelican-courier)
endforeach()
target_link_libraries(command_same_stream_test PRIVATE pelican_recording_face)
# The many-hosts test runs the built command line on every host of its segment.
target_sources(tests_e2e_many_hosts_test PRIVATE ${CMAKE_SOURCE_DIR}/command/tests/support/command_process.cpp)
set_property(TEST tests_e2e_many_hosts_test APPEND PROPERTY ENVIRONMENT "PELICAN_PROGRAM=$<TARGET_FILE:pelican-courier>")
add_dependencies(tests_e2e_many_hosts_test pelican-courier)
# The receiving window test's peer of the transfer port.
target_sources(shell_receiving_window_test PRIVATE ${CMAKE_SOURCE_DIR}/transfer/tests/support/raw_peer.cpp)

# The include check itself: it passes a folder that keeps to its layout and refuses one
# that includes Qt, a Linux header, a standard header that reaches the system, a header
# named through a macro or a folder above it.
add_test(NAME layout_check COMMAND ${CMAKE_COMMAND} -DCHECK=${PELICAN_LAYOUT_CHECK}
         -DWORK=${CMAKE_BINARY_DIR}/layout-check-test -P ${CMAKE_SOURCE_DIR}/cmake/tests/LayoutCheckTest.cmake)
# The platform layer's system-call check: calls through the table pass, direct ones fail.
add_test(NAME syscall_check COMMAND ${CMAKE_COMMAND} -DCHECK=${PELICAN_SYSCALL_CHECK}
         -DWORK=${CMAKE_BINARY_DIR}/syscall-check-test -P ${CMAKE_SOURCE_DIR}/cmake/tests/SyscallCheckTest.cmake)
# The receiver's systemd user unit, installed into a prefix of the test's own.
add_test(NAME service_unit COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR}
         -DWORK=${CMAKE_BINARY_DIR}/service-unit-test -P ${CMAKE_SOURCE_DIR}/cmake/tests/ServiceUnitTest.cmake)
# The desktop entries, the file managers' entries and the icons, installed into a prefix
# of the test's own.
add_test(NAME desktop_files COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR}
         -DWORK=${CMAKE_BINARY_DIR}/desktop-files-test -P ${CMAKE_SOURCE_DIR}/cmake/tests/DesktopFilesTest.cmake)
# Both install the same build, and an install configures the unit in the build folder
# itself: two at once would write that file under each other.
set_tests_properties(service_unit desktop_files PROPERTIES RESOURCE_LOCK build_install)
