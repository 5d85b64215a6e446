# Xvfb fixture: Xlib for the probe connection, XTEST for synthetic input.
find_package(X11 REQUIRED)
target_link_libraries(kd19_test_support PUBLIC X11::X11 X11::Xtst)
