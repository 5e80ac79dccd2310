# The Godot addon: addons/corvane_core/ with the .gdextension file and the library under bin/.
#
# `cmake --install <build> --prefix <project>` installs this tree's library under the key of its
# build type (Release and MinSizeRel: template_release, every other type: template_debug), so a
# complete addon takes one Release tree and one debug tree installed into the same prefix.
# The `addon` target does exactly that in two sub-builds of its own and installs both into
# <build>/addon (CORVANE_ADDON_PREFIX).
#
# Only Linux x86-64 is built here; the .gdextension file names no other platform.
if(NOT TARGET corvane_core)
  return()
endif()
if(NOT (CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$"))
  message(STATUS "corvane_core addon: no install rules for ${CMAKE_SYSTEM_NAME} ${CMAKE_SYSTEM_PROCESSOR} (Linux x86-64 only)")
  return()
endif()

set(CORVANE_ADDON_SOURCE_DIR ${PROJECT_SOURCE_DIR}/addons/corvane_core)
set(CORVANE_ADDON_DESTINATION addons/corvane_core)

if(CMAKE_BUILD_TYPE MATCHES "^(Release|MinSizeRel)$")
  set(CORVANE_ADDON_KEY template_release)
else()
  set(CORVANE_ADDON_KEY template_debug)
endif()
set(CORVANE_ADDON_LIBRARY_NAME libcorvane_core.linux.${CORVANE_ADDON_KEY}.x86_64.so)

# An addon is meant to go straight into a project folder: never default to /usr/local.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX ${PROJECT_BINARY_DIR}/addon CACHE PATH "Install prefix (a Godot project folder)" FORCE)
endif()

if(CORVANE_SANITIZE)
  install(CODE "message(WARNING \"corvane_core addon: installing a library built with -fsanitize=${CORVANE_SANITIZE}; \
an engine loads it only with the sanitizer runtime preloaded\")" COMPONENT addon)
endif()
install(FILES ${CORVANE_ADDON_SOURCE_DIR}/corvane_core.gdextension
  DESTINATION ${CORVANE_ADDON_DESTINATION}
  COMPONENT addon)
install(FILES $<TARGET_FILE:corvane_core>
  DESTINATION ${CORVANE_ADDON_DESTINATION}/bin
  RENAME ${CORVANE_ADDON_LIBRARY_NAME}
  PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
  COMPONENT addon)

# `cmake --build <build> --target addon`: both variants, each in its own sub-build under
# <build>/addon-variants, installed into one prefix. The debug variant is optimised and keeps
# its assertions (-O2 -g without NDEBUG); neither variant uses sanitizers.
set(CORVANE_ADDON_PREFIX ${PROJECT_BINARY_DIR}/addon CACHE PATH "Where the addon target installs both variants")
cmake_host_system_information(RESULT CORVANE_ADDON_JOBS QUERY NUMBER_OF_LOGICAL_CORES)
set(CORVANE_ADDON_VARIANTS
  "release|-DCMAKE_BUILD_TYPE=Release"
  "debug|-DCMAKE_BUILD_TYPE=RelWithDebInfo|-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g")
set(CORVANE_ADDON_COMMANDS)
foreach(variant IN LISTS CORVANE_ADDON_VARIANTS)
  string(REPLACE "|" ";" variant "${variant}")
  list(POP_FRONT variant name)
  set(dir ${PROJECT_BINARY_DIR}/addon-variants/${name})
  list(APPEND CORVANE_ADDON_COMMANDS
    COMMAND ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR} -B ${dir} -G ${CMAKE_GENERATOR}
      -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER} ${variant}
      -DCORVANE_SANITIZE= -DCORVANE_BUILD_TESTS=OFF -DCORVANE_BUILD_BENCHMARKS=OFF -DCORVANE_BUILD_FUZZERS=OFF
    # A make job server of the calling build does not reach these commands: run with our own -j.
    COMMAND ${CMAKE_COMMAND} -E env --unset=MAKEFLAGS --unset=MFLAGS --unset=MAKELEVEL
      ${CMAKE_COMMAND} --build ${dir} --target corvane_core --parallel ${CORVANE_ADDON_JOBS}
    COMMAND ${CMAKE_COMMAND} --install ${dir} --prefix ${CORVANE_ADDON_PREFIX} --component addon)
endforeach()
add_custom_target(addon
  ${CORVANE_ADDON_COMMANDS}
  COMMENT "Building both addon variants into ${CORVANE_ADDON_PREFIX}/${CORVANE_ADDON_DESTINATION}"
  VERBATIM)
