# Registers every Win32 test program (built by the win32 tree) with ctest.
# They share one private Xvfb and Wine prefix, started and stopped by fixtures.
set(WINE_SESSION ${CMAKE_SOURCE_DIR}/scripts/wine-session.sh)
set(WINE_STATE ${CMAKE_BINARY_DIR}/wine-tests)
add_test(NAME win32.session.start COMMAND ${WINE_SESSION} start ${WINE_STATE})
add_test(NAME win32.session.stop COMMAND ${WINE_SESSION} stop ${WINE_STATE})
set_tests_properties(win32.session.start PROPERTIES FIXTURES_SETUP wine TIMEOUT 180)
set_tests_properties(win32.session.stop PROPERTIES FIXTURES_CLEANUP wine)
file(GLOB WIN_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/win32/*_test.cpp)
foreach(src ${WIN_TESTS})
  get_filename_component(name ${src} NAME_WE)
  add_test(NAME win32.${name} COMMAND ${WINE_SESSION} run ${WINE_STATE} ${WIN32_BIN}/tests/${name}.exe.so)
  # One display: boxes and focus of one program must not meet another's.
  set_tests_properties(win32.${name} PROPERTIES FIXTURES_REQUIRED wine RESOURCE_LOCK wine-display TIMEOUT 300)
endforeach()
