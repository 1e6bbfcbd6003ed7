# Each fuzz target as a ctest test of about 30 seconds, on its seed corpus.
file(GLOB FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*_fuzz.cpp)
foreach(src ${FUZZ_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  add_test(NAME fuzz.${name} COMMAND ${CMAKE_SOURCE_DIR}/scripts/fuzz.sh 30 ${name})
  set_tests_properties(fuzz.${name} PROPERTIES TIMEOUT 300 ENVIRONMENT "FUZZ_BUILD=${CMAKE_BINARY_DIR}")
endforeach()
