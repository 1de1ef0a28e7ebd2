# The GIF import tests make their GIF files with giflib's encoder.
target_link_libraries(amble_tests PRIVATE gif)
