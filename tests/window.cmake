# The desktop window's tests, when the window is built: in-process on SDL's
# dummy video driver, and the real program under Xvfb driven by xdotool, in
# its window and in real terminal emulators.
if(AMBLE_WINDOW)
  find_package(X11 REQUIRED)
  target_sources(amble_tests PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR}/window/e2e_real_terminals_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/window/e2e_window_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/window/font_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/window/placement_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/window/window_pictures.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/window/window_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/window/x_session.cpp)
  target_link_libraries(amble_tests PRIVATE window X11::X11)
endif()
