# The systemd user unit that runs `pelican-courier receive`, configured with the
# installed program's full path and installed where systemd looks for the units of a
# package (share/systemd/user under the prefix).
set(PELICAN_INSTALL_BINDIR ${CMAKE_INSTALL_FULL_BINDIR})
configure_file(${CMAKE_SOURCE_DIR}/resources/pelican-courier-receive.service.in
               ${CMAKE_BINARY_DIR}/pelican-courier-receive.service @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/pelican-courier-receive.service
        DESTINATION ${CMAKE_INSTALL_DATADIR}/systemd/user)
