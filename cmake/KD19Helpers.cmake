# kd19_deliverable(<target>): put a program or shared object into <build>/bin.
function(kd19_deliverable target)
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${KD19_BIN_DIR}
    LIBRARY_OUTPUT_DIRECTORY ${KD19_BIN_DIR})
endfunction()

# kd19_prerequisite_missing(<what> <package> <what is left out>)
# Something scripts/install-deps installs is not on this machine. A
# developer's configure goes on without what needs it and says so; under CI
# (CI=true in the environment, as .ci/run sets) the configure fails naming
# it, since each test left out would be one that CI passes without running.
# The configure goes on to name every other one missing, then fails.
function(kd19_prerequisite_missing what package left_out)
  if("$ENV{CI}" STREQUAL "true")
    message(SEND_ERROR "${what} not found (${package}, which scripts/install-deps installs); "
      "under CI every prerequisite is required: without it ${left_out}")
  endif()
  message(STATUS "${what} not found (${package}): ${left_out}")
endfunction()

# kd19_test(<name> LABELS <labels...> SOURCES <files...> LIBS <libs...>)
# One GoogleTest program registered with ctest as a single test; labels pick
# which runs (unit tests also run in the sanitizer build).
function(kd19_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "LABELS;SOURCES;LIBS" ${ARGN})
  # skip_report.cpp names every skipped case (.ci/run lists them).
  add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/skip_report.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT})
endfunction()

# kd19_mac_bundle(<target> NAME <name> EXTENSION <ext> DIR <folder> INFO_PLIST <plist>
#                 [EXPORTS <C functions...>] [PRINCIPAL_CLASS <class>])
# Lays the MODULE library <target> out as the macOS bundle
# <folder>/<name>.<ext>: Contents/Info.plist (the plist as given, already
# configured), Contents/MacOS/<name>, and Contents/Resources for what the
# bundle carries. The executable exports only its entry points, the given C
# functions and the principal class: bundles loaded into one process must
# not interpose on each other's symbols. Where GNUstep stands in for AppKit,
# whose NSBundle looks for the executable and Resources/Info-gnustep.plist at
# the top of the bundle, links lead from there to the macOS places.
function(kd19_mac_bundle target)
  cmake_parse_arguments(B "" "NAME;EXTENSION;DIR;INFO_PLIST;PRINCIPAL_CLASS" "EXPORTS" ${ARGN})
  set(bundle ${B_DIR}/${B_NAME}.${B_EXTENSION})
  set(contents ${bundle}/Contents)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${B_NAME}
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(APPLE)
    set(lines "")
    foreach(symbol ${B_EXPORTS})
      string(APPEND lines "_${symbol}\n")
    endforeach()
    if(B_PRINCIPAL_CLASS)
      string(APPEND lines "_OBJC_CLASS_$_${B_PRINCIPAL_CLASS}\n_OBJC_METACLASS_$_${B_PRINCIPAL_CLASS}\n")
    endif()
    set(list ${CMAKE_CURRENT_BINARY_DIR}/${target}_exports.txt)
    file(WRITE ${list} "${lines}")
    # A generator expression keeps multi-config generators (Xcode, Ninja
    # Multi-Config) from adding a <Config>/ folder: with it, a bundle placed
    # inside another (the AAX view in the AAX plug-in's Resources) would
    # land beside the configuration's copy of its host bundle instead, and
    # the PkgInfo files written here would miss their bundles.
    set_target_properties(${target} PROPERTIES BUNDLE TRUE BUNDLE_EXTENSION ${B_EXTENSION}
      LIBRARY_OUTPUT_DIRECTORY $<1:${B_DIR}> MACOSX_BUNDLE_INFO_PLIST ${B_INFO_PLIST})
    target_link_options(${target} PRIVATE -Wl,-exported_symbols_list,${list})
    return()
  endif()
  set(globals "")
  foreach(symbol ${B_EXPORTS})
    string(APPEND globals "    ${symbol};\n")
  endforeach()
  if(B_PRINCIPAL_CLASS)
    # The GNU Objective-C runtime's name of a class for the linker.
    string(APPEND globals "    __objc_class_name_${B_PRINCIPAL_CLASS};\n")
  endif()
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_exports.map)
  file(WRITE ${script} "{\n  global:\n${globals}  local: *;\n};\n")
  # No <Config>/ folder under multi-config generators either (see above).
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX "" LIBRARY_OUTPUT_DIRECTORY $<1:${contents}/MacOS>)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
  target_link_options(${target} PRIVATE -Wl,--version-script=${script} -Wl,--no-undefined)
  configure_file(${B_INFO_PLIST} ${contents}/Info.plist COPYONLY)
  # A tree built with the earlier flat layout has a folder and a file where
  # the links go.
  foreach(old ${bundle}/Resources ${bundle}/${B_NAME})
    if(EXISTS ${old} AND NOT IS_SYMLINK ${old})
      file(REMOVE_RECURSE ${old})
    endif()
  endforeach()
  file(MAKE_DIRECTORY ${contents}/Resources)
  file(CREATE_LINK ../Info.plist ${contents}/Resources/Info-gnustep.plist SYMBOLIC)
  file(CREATE_LINK Contents/Resources ${bundle}/Resources SYMBOLIC)
  file(CREATE_LINK Contents/MacOS/${B_NAME} ${bundle}/${B_NAME} SYMBOLIC)
endfunction()
