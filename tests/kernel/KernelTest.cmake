# corvalen_add_kernel_test(NAME name SOURCES ... LIBS ... [TIMEOUT seconds] [GUEST_FILES ...]
#                          [MODULES ...])
# A Qt Test executable that needs real input devices: CTest runs it as root inside a qemu
# guest with evdev and uinput (run-in-guest.py), labelled `kernel`. It is skipped where
# qemu or a guest kernel is missing, and fails there when CORVALEN_REQUIRE_ALL=1.
# TIMEOUT bounds the guest's run (default 60 s); GUEST_FILES are extra host files copied
# into the guest at the same paths; MODULES are kernel modules loaded in the guest besides
# evdev and uinput (such as sch_netem), with those they depend on.
set(CORVALEN_GUEST_RUNNER ${CMAKE_CURRENT_LIST_DIR}/run-in-guest.py)
set(CORVALEN_GUEST_CACHE ${CMAKE_BINARY_DIR}/kernel-guest)
set(CORVALEN_GUEST_SKIP_CODE 77)
set(CORVALEN_GUEST_CPUS 2)

function(corvalen_add_kernel_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;GUEST_FILES;MODULES" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} Qt5::Test)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  corvalen_use_test_pch(${T_NAME} ${T_LIBS})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 60)
  endif()
  set(guest_options)
  foreach(file IN LISTS T_GUEST_FILES)
    list(APPEND guest_options --file ${file})
  endforeach()
  foreach(module IN LISTS T_MODULES)
    list(APPEND guest_options --module ${module})
  endforeach()
  add_test(NAME ${T_NAME}
    COMMAND ${CORVALEN_GUEST_RUNNER} --cache ${CORVALEN_GUEST_CACHE} --timeout ${T_TIMEOUT}
      --cpus ${CORVALEN_GUEST_CPUS} ${guest_options} -- $<TARGET_FILE:${T_NAME}>)
  # The runner kills a stuck guest itself; CTest's limit leaves it time to boot and say so.
  math(EXPR ctest_timeout "${T_TIMEOUT} + 30")
  set_tests_properties(${T_NAME} PROPERTIES LABELS kernel TIMEOUT ${ctest_timeout}
    SKIP_RETURN_CODE ${CORVALEN_GUEST_SKIP_CODE} PROCESSORS ${CORVALEN_GUEST_CPUS}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
