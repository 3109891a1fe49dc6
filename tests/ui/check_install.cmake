# Installs the build into a scratch prefix and checks what is there: exactly the program,
# and its desktop entry, icon and AppStream metadata under the standard XDG paths.
set(app_id io.github.corvalen.Corvalen)

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(expected
  bin/corvalen
  share/applications/${app_id}.desktop
  share/icons/hicolor/scalable/apps/corvalen.svg
  share/metainfo/${app_id}.metainfo.xml)
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT installed)
set(missing ${expected})
list(REMOVE_ITEM missing ${installed})
set(unexpected ${installed})
list(REMOVE_ITEM unexpected ${expected})
if(missing OR unexpected)
  message(FATAL_ERROR "not installed: ${missing}; installed but not expected: ${unexpected}")
endif()

execute_process(COMMAND test -x "${PREFIX}/bin/corvalen" RESULT_VARIABLE not_executable)
if(not_executable)
  message(FATAL_ERROR "bin/corvalen is not executable")
endif()

# The entry must start the installed program by name and use the installed icon's name.
file(STRINGS "${PREFIX}/share/applications/${app_id}.desktop" entry)
foreach(line "[Desktop Entry]" "Type=Application" "Exec=corvalen" "Icon=corvalen")
  list(FIND entry "${line}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "desktop entry lacks: ${line}")
  endif()
endforeach()
file(READ "${PREFIX}/share/icons/hicolor/scalable/apps/corvalen.svg" icon)
if(NOT icon MATCHES "<svg[^>]*xmlns=\"http://www.w3.org/2000/svg\"")
  message(FATAL_ERROR "the icon is not an SVG image")
endif()
