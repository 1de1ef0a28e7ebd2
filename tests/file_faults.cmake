# A tracer that makes one kind of system call of the real program go wrong
# (no unnamed files, a failed fsync of a folder, a signal right after a file
# is created), for the end-to-end tests of the file layer.
add_executable(syscall-fault ${CMAKE_CURRENT_SOURCE_DIR}/tools/syscall_fault.cpp)
target_compile_definitions(amble_tests PRIVATE AMBLE_SYSCALL_FAULT="$<TARGET_FILE:syscall-fault>")
add_dependencies(amble_tests syscall-fault)
