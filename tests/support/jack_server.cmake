# The JACK fixture talks to its private server through libjack.
find_package(PkgConfig REQUIRED)
pkg_check_modules(KD19_TEST_JACK REQUIRED IMPORTED_TARGET jack)
target_link_libraries(kd19_test_support PUBLIC PkgConfig::KD19_TEST_JACK)
