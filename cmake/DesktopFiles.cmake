# What puts the program into the desktop: its application entry, the "Send with Pelican
# Courier" entries of the file managers, the Nautilus script and the icon at every size.
# The entry's file name is the program's desktop file name (platform/entry_main.cpp names
# it to Qt), so window managers and notifications find the entry and its icon.
set(PELICAN_DESKTOP_ID org.larkspur.PelicanCourier)
set(PELICAN_DESKTOP_DIR ${CMAKE_SOURCE_DIR}/resources/desktop)
set(PELICAN_DATADIR ${CMAKE_INSTALL_DATADIR})

install(FILES ${PELICAN_DESKTOP_DIR}/${PELICAN_DESKTOP_ID}.desktop DESTINATION ${PELICAN_DATADIR}/applications)
# Current KDE runs a service menu only when it is executable.
install(PROGRAMS ${PELICAN_DESKTOP_DIR}/dolphin-send.desktop DESTINATION ${PELICAN_DATADIR}/kio/servicemenus
        RENAME ${PELICAN_DESKTOP_ID}.send.desktop)
install(FILES ${PELICAN_DESKTOP_DIR}/thunar-sendto.desktop DESTINATION ${PELICAN_DATADIR}/Thunar/sendto
        RENAME ${PELICAN_DESKTOP_ID}.desktop)
install(FILES ${PELICAN_DESKTOP_DIR}/pelican-courier-send.nemo_action DESTINATION ${PELICAN_DATADIR}/nemo/actions)
# Nautilus reads scripts only from the user's own folder: the README tells how to copy it
# there. Its file name is the label of its menu item.
install(PROGRAMS ${PELICAN_DESKTOP_DIR}/nautilus-send.sh DESTINATION ${PELICAN_DATADIR}/pelican-courier
        RENAME "Send with Pelican Courier")

# The icon: the SVG as drawn, and each PNG size drawn from the same shapes by ImageMagick
# (no network, no SVG renderer needed). The PNGs carry no time stamps, so a rebuild makes
# the same bytes.
set(PELICAN_ICON_SIZES 16 22 24 32 48 64 128 256)
set(PELICAN_ICON_SOURCE ${CMAKE_SOURCE_DIR}/resources/pictures/pelican-courier.mvg)
find_program(PELICAN_CONVERT convert)
if(NOT PELICAN_CONVERT)
  message(FATAL_ERROR "ImageMagick's convert draws the icon: scripts/install-deps.sh installs it")
endif()
set(icon_files)
foreach(size IN LISTS PELICAN_ICON_SIZES)
  set(icon ${CMAKE_BINARY_DIR}/icons/${size}x${size}/${PELICAN_DESKTOP_ID}.png)
  add_custom_command(
    OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
    COMMAND ${PELICAN_CONVERT} -background none MVG:${PELICAN_ICON_SOURCE} -resize ${size}x${size} -depth 8
            -define png:exclude-chunks=date,time ${icon}
    DEPENDS ${PELICAN_ICON_SOURCE}
    COMMENT "Drawing the ${size}x${size} icon"
    VERBATIM)
  list(APPEND icon_files ${icon})
  install(FILES ${icon} DESTINATION ${PELICAN_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(pelican-icons ALL DEPENDS ${icon_files})
install(FILES ${CMAKE_SOURCE_DIR}/resources/pictures/pelican-courier.svg
        DESTINATION ${PELICAN_DATADIR}/icons/hicolor/scalable/apps RENAME ${PELICAN_DESKTOP_ID}.svg)
