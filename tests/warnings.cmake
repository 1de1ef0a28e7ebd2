# The whole tree, tests included, must build without a single warning under
# clang++ as it does under g++: a separate clang build with -Werror (the
# tests are compiled there, not run). -Werror is set only here, never for
# the ordinary builds.
find_program(AMBLE_CLANGXX_FOR_WARNINGS clang++)
if(AMBLE_CLANGXX_FOR_WARNINGS)
  add_test(NAME clang_build_without_warnings
    COMMAND bash -c "set -e
      ${CMAKE_COMMAND} -S '${CMAKE_SOURCE_DIR}' -B '${CMAKE_BINARY_DIR}/clang-build' -G Ninja \
        -DCMAKE_CXX_COMPILER='${AMBLE_CLANGXX_FOR_WARNINGS}' -DCMAKE_BUILD_TYPE=Debug \
        -DAMBLE_TESTS=ON -DCMAKE_CXX_FLAGS=-Werror >/dev/null
      ${CMAKE_COMMAND} --build '${CMAKE_BINARY_DIR}/clang-build'")
  set_tests_properties(clang_build_without_warnings PROPERTIES TIMEOUT 900)
endif()
# The g++ side: tools/test.sh builds the tree under test with -Werror.
