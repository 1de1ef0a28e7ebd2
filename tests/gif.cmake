# The GIF decoder's tests compare it with giflib (a test-only dependency).
find_package(GIF REQUIRED)
target_link_libraries(amble_tests PRIVATE GIF::GIF)
