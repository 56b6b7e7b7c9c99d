# The systemd user unit that runs `pelican-courier receive`, installed where systemd
# looks for the units of a package (share/systemd/user under the prefix). Its ExecStart
# names the installed command by its full path, so the unit is configured when it is
# installed: `cmake --install build --prefix DIR` names DIR/bin/pelican-courier.
set(PELICAN_UNIT_TEMPLATE ${CMAKE_SOURCE_DIR}/resources/pelican-courier-receive.service.in)
set(PELICAN_UNIT_FILE ${CMAKE_BINARY_DIR}/systemd/pelican-courier-receive.service)
if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
  set(PELICAN_UNIT_BINDIR "${CMAKE_INSTALL_BINDIR}")
else()
  set(PELICAN_UNIT_BINDIR "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}")
endif()
install(CODE "
  set(PELICAN_INSTALL_BINDIR \"${PELICAN_UNIT_BINDIR}\")
  configure_file(\"${PELICAN_UNIT_TEMPLATE}\" \"${PELICAN_UNIT_FILE}\" @ONLY)
")
install(FILES ${PELICAN_UNIT_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/systemd/user)
