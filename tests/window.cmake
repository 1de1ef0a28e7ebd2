# The desktop window's tests, when the window is built: in-process on SDL's
# dummy video driver, and the real program under Xvfb driven by xdotool.
if(AMBLE_WINDOW)
  find_package(X11 REQUIRED)
  file(GLOB AMBLE_WINDOW_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/window/*.cpp)
  target_sources(amble_tests PRIVATE ${AMBLE_WINDOW_TEST_SOURCES})
  target_link_libraries(amble_tests PRIVATE amblewindow X11::X11)
endif()
