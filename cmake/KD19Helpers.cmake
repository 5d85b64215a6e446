# kd19_deliverable(<target>): put a program or shared object into <build>/bin.
function(kd19_deliverable target)
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${KD19_BIN_DIR}
    LIBRARY_OUTPUT_DIRECTORY ${KD19_BIN_DIR})
endfunction()

# kd19_test(<name> LABELS <labels...> SOURCES <files...> LIBS <libs...>)
# One GoogleTest program registered with ctest as a single test; labels pick
# which runs (unit tests also run in the sanitizer build).
function(kd19_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "LABELS;SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT})
endfunction()
