# Fuzz targets (libFuzzer, clang only): every <folder>/fuzz/NAME_fuzz.cpp defines
# LLVMFuzzerTestOneInput and becomes the executable <folder>_NAME_fuzz, linked against
# the library of its folder (pelican_<folder>). Its seed corpus is
# <folder>/fuzz/corpus/NAME/. scripts/fuzz.sh builds and runs them; docs/fuzzing.md
# says how.
#
# Included at the end of the top-level CMakeLists.txt: by then every library of the
# program exists, and each is compiled again here with coverage instrumentation and the
# address and undefined-behaviour sanitizers, so that a fault deep inside a parser is
# both found and reported where it happens.
option(PELICAN_FUZZ "Build the fuzz targets (clang and libFuzzer)" OFF)
if(NOT PELICAN_FUZZ)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "PELICAN_FUZZ needs clang (configure with CXX=clang++), not ${CMAKE_CXX_COMPILER_ID}")
endif()
if(PELICAN_SANITIZE STREQUAL "thread")
  message(FATAL_ERROR "PELICAN_FUZZ builds with the address sanitizer; it cannot be combined with PELICAN_SANITIZE=thread")
endif()

set(PELICAN_FUZZ_FOLDERS platform core selection transfer discovery banner)
set(PELICAN_FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)

# Every target this build defines, in this folder and every folder below it.
function(pelican_fuzz_collect_targets dir out_var)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    pelican_fuzz_collect_targets(${sub} sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out_var} ${targets} PARENT_SCOPE)
endfunction()

# The program's own code, instrumented: libraries get coverage and the sanitizers;
# executables (the program itself, with tests off nothing else) link the sanitizers'
# runtimes so that the build as a whole still links.
pelican_fuzz_collect_targets(${CMAKE_SOURCE_DIR} all_targets)
foreach(target ${all_targets})
  get_target_property(type ${target} TYPE)
  if(type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY)$")
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link ${PELICAN_FUZZ_SANITIZERS})
  elseif(type STREQUAL "EXECUTABLE")
    target_compile_options(${target} PRIVATE ${PELICAN_FUZZ_SANITIZERS})
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endforeach()

# One line per target for scripts/fuzz.sh: name, executable, seed corpus.
set(fuzz_list "")
set(fuzz_targets "")
foreach(folder ${PELICAN_FUZZ_FOLDERS})
  file(GLOB fuzz_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/fuzz/*_fuzz.cpp)
  foreach(source ${fuzz_sources})
    get_filename_component(file_name ${source} NAME_WE)
    string(REGEX REPLACE "_fuzz$" "" name ${file_name})
    set(target ${folder}_${name}_fuzz)
    add_executable(${target} ${source})
    set_target_properties(${target} PROPERTIES AUTOMOC OFF)
    # The window half too: the folders' window code calls into it (docs/platform.md).
    target_link_libraries(${target} PRIVATE pelican_${folder} ${PLATFORM_WINDOW_HALF})
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer ${PELICAN_FUZZ_SANITIZERS})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
    if(COMMAND pelican_warnings)
      pelican_warnings(${target})
    endif()
    string(APPEND fuzz_list "${target}\t$<TARGET_FILE:${target}>\t${CMAKE_SOURCE_DIR}/${folder}/fuzz/corpus/${name}\n")
    list(APPEND fuzz_targets ${target})
  endforeach()
endforeach()
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz-targets.tsv CONTENT "${fuzz_list}")
add_custom_target(pelican_fuzz)
if(fuzz_targets)
  add_dependencies(pelican_fuzz ${fuzz_targets})
endif()
