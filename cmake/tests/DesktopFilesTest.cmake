# The desktop files as `cmake --install` lays them out in a prefix of the test's own: the
# application entry as desktop-file-validate accepts it, each file manager's entry read
# by a parser of this test's own, the Nautilus script run against a stand-in command, and
# the icon at every size. Run as: cmake -DBUILD=... -DWORK=... -P DesktopFilesTest.cmake
include(${CMAKE_CURRENT_LIST_DIR}/InstallPrefix.cmake)
set(share ${WORK}/prefix/share)
set(id org.larkspur.PelicanCourier)
set(failures)
macro(fail text)
  list(APPEND failures "${text}")
endmacro()

# Reads a desktop-entry style file: sets ${out}_GROUPS to its group names and
# ${out}.GROUP.KEY to each value (GROUP with its spaces made underscores; a value's
# semicolons kept).
function(read_entry file out)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
  file(READ ${file} text)
  string(REPLACE ";" "<semicolon>" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(group "")
  set(groups)
  foreach(line IN LISTS lines)
    if(line MATCHES "^\\[(.+)\\]$")
      string(MAKE_C_IDENTIFIER "${CMAKE_MATCH_1}" group)
      list(APPEND groups "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^([A-Za-z0-9-]+)=(.*)$")
      if(group STREQUAL "")
        message(FATAL_ERROR "${file}: a key before any group: ${line}")
      endif()
      set(key ${out}.${group}.${CMAKE_MATCH_1})
      if(DEFINED ${key})
        message(FATAL_ERROR "${file}: a key given twice in its group: ${line}")
      endif()
      string(REPLACE "<semicolon>" ";" value "${CMAKE_MATCH_2}")
      set(${key} "${value}")
      set(${key} "${value}" PARENT_SCOPE)
    elseif(NOT line STREQUAL "" AND NOT line MATCHES "^#")
      message(FATAL_ERROR "${file}: a line that is neither group, key nor comment: ${line}")
    endif()
  endforeach()
  set(${out}_GROUPS "${groups}" PARENT_SCOPE)
endfunction()

# Fails unless ENTRY's GROUP has KEY with a value matching PATTERN.
function(expect entry group key pattern)
  string(MAKE_C_IDENTIFIER "${group}" gid)
  set(name ${entry}.${gid}.${key})
  if(NOT ${entry}_GROUPS MATCHES "(^|;)${group}(;|$)")
    set(failures ${failures} "${entry}: no group [${group}]" PARENT_SCOPE)
  elseif(NOT DEFINED ${name})
    set(failures ${failures} "${entry}: [${group}] has no ${key}" PARENT_SCOPE)
  elseif(NOT "${${name}}" MATCHES "${pattern}")
    set(failures ${failures} "${entry}: [${group}] ${key}=${${name}}, expected ${pattern}" PARENT_SCOPE)
  endif()
endfunction()

# Every Exec starts the installed command with the chosen files as local paths.
set(exec_files "^pelican-courier %F$")
# The icon every entry names, which must be installed at every size.
set(icon_name "^${id}$")

# The application entry: valid, never a default opener of files or folders, its actions
# complete.
set(app ${share}/applications/${id}.desktop)
read_entry(${app} app)
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
if(NOT DESKTOP_FILE_VALIDATE)
  message(FATAL_ERROR "desktop-file-validate is missing: scripts/install-deps.sh installs it")
endif()
execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} ${app} RESULT_VARIABLE result OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT result EQUAL 0 OR NOT said STREQUAL "")
  fail("desktop-file-validate on the application entry: ${said}")
endif()
expect(app "Desktop Entry" Type "^Application$")
expect(app "Desktop Entry" Exec "${exec_files}")
expect(app "Desktop Entry" Icon "${icon_name}")
expect(app "Desktop Entry" Terminal "^false$")
expect(app "Desktop Entry" Name ".")
expect(app "Desktop Entry" Actions ".")
if("${app.Desktop_Entry.MimeType}" MATCHES "inode/directory|application/octet-stream")
  fail("the application entry would open files or folders by default: MimeType=${app.Desktop_Entry.MimeType}")
endif()
string(REGEX MATCHALL "[^;]+" actions "${app.Desktop_Entry.Actions}")
foreach(action IN LISTS actions)
  expect(app "Desktop Action ${action}" Name ".")
  expect(app "Desktop Action ${action}" Exec "^pelican-courier( %F)?$")
endforeach()

# Dolphin's service menu: on every file and folder, executable as current KDE wants it.
set(dolphin ${share}/kio/servicemenus/${id}.send.desktop)
read_entry(${dolphin} dolphin)
expect(dolphin "Desktop Entry" Type "^Service$")
expect(dolphin "Desktop Entry" MimeType "(^|;)all/all;")
expect(dolphin "Desktop Entry" Actions "(^|;)send;")
expect(dolphin "Desktop Action send" Name ".")
expect(dolphin "Desktop Action send" Icon "${icon_name}")
expect(dolphin "Desktop Action send" Exec "${exec_files}")
execute_process(COMMAND test -x ${dolphin} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  fail("the Dolphin service menu is not executable")
endif()

# Thunar's "Send To" entry: a plain application entry.
set(thunar ${share}/Thunar/sendto/${id}.desktop)
read_entry(${thunar} thunar)
expect(thunar "Desktop Entry" Type "^Application$")
expect(thunar "Desktop Entry" Name ".")
expect(thunar "Desktop Entry" Icon "${icon_name}")
expect(thunar "Desktop Entry" Exec "${exec_files}")
execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} ${thunar} RESULT_VARIABLE result OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT result EQUAL 0)
  fail("desktop-file-validate on the Thunar entry: ${said}")
endif()

# Nemo's action: on any non-empty choice of files and folders.
read_entry(${share}/nemo/actions/pelican-courier-send.nemo_action nemo)
expect(nemo "Nemo Action" Active "^true$")
expect(nemo "Nemo Action" Name ".")
expect(nemo "Nemo Action" Exec "${exec_files}")
expect(nemo "Nemo Action" Icon-Name "${icon_name}")
expect(nemo "Nemo Action" Selection "^notnone$")
expect(nemo "Nemo Action" Extensions "^any;$")

# The Nautilus script, run as Nautilus runs it, against a stand-in for the command that
# writes out its arguments one a line: each chosen path, spaces and wildcards included,
# is one argument; nothing chosen gives none.
set(script "${share}/pelican-courier/Send with Pelican Courier")
execute_process(COMMAND test -x ${script} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  fail("the Nautilus script is not installed as an executable")
else()
  file(MAKE_DIRECTORY ${WORK}/bin)
  file(WRITE ${WORK}/bin/pelican-courier "#!/bin/sh\nfor a in \"$@\"; do printf '<%s>\\n' \"$a\"; done > \"$ARGS_OUT\"\n")
  file(CHMOD ${WORK}/bin/pelican-courier PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  # Runs the script with PATHS as Nautilus's list; fails unless the command got EXPECTED.
  function(run_script case paths expected)
    file(REMOVE ${WORK}/args.txt)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env "PATH=${WORK}/bin:$ENV{PATH}" "ARGS_OUT=${WORK}/args.txt"
                            "NAUTILUS_SCRIPT_SELECTED_FILE_PATHS=${paths}" ${script}
                    WORKING_DIRECTORY ${WORK} RESULT_VARIABLE result)
    set(got "")
    if(EXISTS ${WORK}/args.txt)
      file(READ ${WORK}/args.txt got)
    endif()
    if(NOT result EQUAL 0 OR NOT got STREQUAL expected)
      set(failures ${failures} "the Nautilus script, ${case}: exit ${result}, arguments\n${got}expected\n${expected}"
          PARENT_SCOPE)
    endif()
  endfunction()
  # The wildcard matches a file, so a script that let the shell expand it would show.
  set(chosen ${WORK}/chosen)
  file(WRITE "${chosen}/a b/report.pdf" "")
  run_script("three paths" "${chosen}/a b/report.pdf\n${chosen}/a b/*\n${chosen}/-x\n"
             "<${chosen}/a b/report.pdf>\n<${chosen}/a b/*>\n<${chosen}/-x>\n")
  run_script("nothing chosen" "" "")
endif()

# The icon: each size with its pixel size, and the scalable one a well-formed SVG.
foreach(size 16 22 24 32 48 64 128 256)
  set(png ${share}/icons/hicolor/${size}x${size}/apps/${id}.png)
  if(NOT EXISTS ${png})
    fail("no ${size}x${size} icon")
    continue()
  endif()
  execute_process(COMMAND identify -format "%m %wx%h" ${png} OUTPUT_VARIABLE said RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT said STREQUAL "PNG ${size}x${size}")
    fail("the ${size}x${size} icon is: ${said}")
  endif()
endforeach()
set(svg ${share}/icons/hicolor/scalable/apps/${id}.svg)
find_program(PYTHON3 python3 REQUIRED)
execute_process(
  COMMAND ${PYTHON3} -c "import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
sys.exit(0 if root.tag == '{http://www.w3.org/2000/svg}svg' and root.get('viewBox') else 'not an svg with a viewBox: ' + root.tag)"
          ${svg}
  RESULT_VARIABLE result ERROR_VARIABLE said)
if(NOT result EQUAL 0)
  fail("the scalable icon: ${said}")
endif()

if(failures)
  string(REPLACE ";" "\n" failures "${failures}")
  message(FATAL_ERROR "${failures}")
endif()
