# vantrel_test(NAME SOURCES... LIBS libs...) : a GoogleTest program registered with CTest.
function(vantrel_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} gtest gtest_main)
  target_compile_options(${name} PRIVATE -fexceptions)
  target_compile_definitions(${name} PRIVATE VANTREL_TESTDATA="${VANTREL_TESTDATA}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${T_LABELS}")
endfunction()
