# Installs the build into a scratch prefix and checks that a desktop finds the program:
# the executable, its desktop entry and its icon under the standard XDG paths.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

foreach(path bin/corvalen share/applications/corvalen.desktop share/icons/hicolor/scalable/apps/corvalen.svg)
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
execute_process(COMMAND test -x "${PREFIX}/bin/corvalen" RESULT_VARIABLE not_executable)
if(not_executable)
  message(FATAL_ERROR "bin/corvalen is not executable")
endif()

# The entry must start the installed program by name and use the installed icon's name.
file(STRINGS "${PREFIX}/share/applications/corvalen.desktop" entry)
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
