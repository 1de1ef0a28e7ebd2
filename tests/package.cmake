# The installation and the Debian package: cmake --install into a scratch
# prefix, cpack -G DEB, dpkg into a root of its own; the program runs, its man
# page renders, the bash completion completes.
add_test(NAME package_installs_and_runs
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/tools/package_test.sh ${PROJECT_BINARY_DIR} $<TARGET_FILE:make-demo-game>)
