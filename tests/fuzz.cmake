# A short run of every fuzz target: its own clang build with libFuzzer, ASan
# and UBSan, then each target over its seed corpus for 20 seconds.
find_program(AMBLE_CLANGXX clang++)
if(AMBLE_CLANGXX)
  add_test(NAME fuzz_targets_short_run
    COMMAND bash ${CMAKE_SOURCE_DIR}/tools/fuzz-campaign.sh --time 20 --build ${CMAKE_BINARY_DIR}/fuzz-build)
  set_tests_properties(fuzz_targets_short_run PROPERTIES TIMEOUT 1800)
endif()
