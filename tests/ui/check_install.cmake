# Installs the build into a scratch prefix and checks what is there: exactly the program,
# the mouse access script and its polkit action, the desktop entry, icon and AppStream
# metadata under the standard XDG paths, the manual pages, the copyright file, changelog and
# user documents, each made from its source in the tree.
get_filename_component(SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
set(app_id io.github.corvalen.Corvalen)

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(expected
  bin/corvalen
  sbin/corvalen-allow-mouse
  share/applications/${app_id}.desktop
  share/doc/corvalen/README.md.gz
  share/doc/corvalen/changelog.gz
  share/doc/corvalen/copyright
  share/doc/corvalen/mouse-access.md.gz
  share/doc/corvalen/user-guide.md.gz
  share/icons/hicolor/scalable/apps/corvalen.svg
  share/lintian/overrides/corvalen
  share/man/man1/corvalen.1.gz
  share/man/man8/corvalen-allow-mouse.8.gz
  share/metainfo/${app_id}.metainfo.xml
  share/polkit-1/actions/io.github.corvalen.allow-mouse.policy)
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT installed)
set(missing ${expected})
list(REMOVE_ITEM missing ${installed})
set(unexpected ${installed})
list(REMOVE_ITEM unexpected ${expected})
if(missing OR unexpected)
  message(FATAL_ERROR "not installed: ${missing}; installed but not expected: ${unexpected}")
endif()

foreach(program bin/corvalen sbin/corvalen-allow-mouse)
  execute_process(COMMAND test -x "${PREFIX}/${program}" RESULT_VARIABLE not_executable)
  if(not_executable)
    message(FATAL_ERROR "${program} is not executable")
  endif()
endforeach()

# Installed files that are their source, as is or compressed.
function(expect_same installed source)
  if(installed MATCHES "\\.gz$")
    execute_process(COMMAND gzip -dc "${PREFIX}/${installed}" OUTPUT_VARIABLE text
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "${installed} is not gzip data")
    endif()
  else()
    file(READ "${PREFIX}/${installed}" text)
  endif()
  file(READ "${SOURCE_DIR}/${source}" source_text)
  if(NOT text STREQUAL source_text)
    message(FATAL_ERROR "${installed} is not ${source}")
  endif()
endfunction()
expect_same(sbin/corvalen-allow-mouse scripts/allow-mouse.sh)
expect_same(share/man/man1/corvalen.1.gz packaging/corvalen.1)
expect_same(share/man/man8/corvalen-allow-mouse.8.gz packaging/corvalen-allow-mouse.8)
expect_same(share/doc/corvalen/changelog.gz packaging/changelog)
expect_same(share/doc/corvalen/copyright packaging/copyright)
expect_same(share/doc/corvalen/README.md.gz README.md)
expect_same(share/doc/corvalen/user-guide.md.gz docs/user-guide.md)
expect_same(share/doc/corvalen/mouse-access.md.gz docs/mouse-access.md)
expect_same(share/lintian/overrides/corvalen packaging/corvalen.lintian-overrides)

# The entry must start the installed program by name, with its settings in the user's
# configuration folder, and use the installed icon's name.
file(STRINGS "${PREFIX}/share/applications/${app_id}.desktop" entry)
foreach(line "[Desktop Entry]" "Type=Application" "Exec=corvalen --user-config" "Icon=corvalen")
  list(FIND entry "${line}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "desktop entry lacks: ${line}")
  endif()
endforeach()
file(READ "${PREFIX}/share/icons/hicolor/scalable/apps/corvalen.svg" icon)
if(NOT icon MATCHES "<svg[^>]*xmlns=\"http://www.w3.org/2000/svg\"")
  message(FATAL_ERROR "the icon is not an SVG image")
endif()

# The polkit action names the script where this prefix has it.
file(READ "${PREFIX}/share/polkit-1/actions/io.github.corvalen.allow-mouse.policy" policy)
set(exec_path "<annotate key=\"org.freedesktop.policykit.exec.path\">${PREFIX}/sbin/corvalen-allow-mouse</annotate>")
string(FIND "${policy}" "${exec_path}" found)
if(found EQUAL -1)
  message(FATAL_ERROR "the polkit action does not name ${PREFIX}/sbin/corvalen-allow-mouse")
endif()
