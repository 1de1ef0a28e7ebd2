#!/usr/bin/env bash
# Every source file of the program, its tests, fuzz targets and benchmarks is
# named in a build list: the build has no globs, so a file left out of its
# folder's list would never be compiled (a test never run). A file counts as
# listed when a CMake file names it by its path from that CMake file's
# folder, or from the top. (tools/ holds programs built by hand as well;
# it is not checked.)
# Usage: check_lists.sh [ROOT]; exits 1 and names the files no list names.
set -u
root=${1:-.}
cd "$root" || exit 2
folders=(dos machine peds convert ui app host testkit tools/fixtures tests fuzz bench)
status=0
while IFS= read -r file; do
    found=0
    dir=$(dirname "$file")
    while :; do
        if [ "$dir" = . ]; then within=$file; else within=${file#"$dir"/}; fi
        for list in "$dir"/CMakeLists.txt "$dir"/*.cmake; do
            [ -f "$list" ] || continue
            if grep -qE -e "(^|[[:space:](]|\\$\\{CMAKE_CURRENT_SOURCE_DIR\\}/)${within//./\\.}([[:space:])]|\$)" \
                -e "\\\$\\{PROJECT_SOURCE_DIR\\}/${file//./\\.}([[:space:])]|\$)" "$list"; then
                found=1
                break 2
            fi
        done
        [ "$dir" = . ] && break
        dir=$(dirname "$dir")
    done
    # A fuzz target is named in the list of names, without its _fuzz.cpp.
    if [ "$found" = 0 ] && [[ "$file" == fuzz/*_fuzz.cpp ]]; then
        target=$(basename "$file" _fuzz.cpp)
        grep -qE "^foreach\(name( [a-z0-9_]+)* $target( [a-z0-9_]+)*\)" fuzz/CMakeLists.txt && found=1
    fi
    if [ "$found" = 0 ]; then
        echo "in no build list: $file" >&2
        status=1
    fi
done < <(find "${folders[@]}" -name '*.cpp' 2>/dev/null | sort)
[ "$status" = 0 ] && echo "every source file is in a build list"
exit "$status"
