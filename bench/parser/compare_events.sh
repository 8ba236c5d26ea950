#!/usr/bin/env bash
# Compares the parser's events with those of a reference commit (default:
# main) line by line over the bench corpus, mutations of it and random lines.
# For changes that must not alter any event, such as speed work.
#   bench/parser/compare_events.sh [REF] [ROUNDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
ref=${1:-main}
rounds=${2:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/ref"
git -C "$root" archive "$ref" Talvero/parser events common | tar -x -C "$work/ref"

flags=(-std=c++20 -O2)
rename=(-Dtalvero=talvero_ref -Dkcommon=kcommon_ref -Dtesting_support=testing_support_ref)
objs=()
compile() {  # output, then compiler arguments
    local out=$work/$1; shift
    g++ "${flags[@]}" "$@" -c -o "$out" & objs+=("$out")
}
# The sinks' failure log (CaughtFailure) is shared, from the working tree.
common_sources=(Nmea.cpp)
includes() { echo "-I$1/Talvero -I$1/common -I$1/events"; }
for f in "$work"/ref/Talvero/parser/*.cpp "${common_sources[@]/#/$work/ref/common/}"; do
    compile "ref_$(basename "$f" .cpp).o" "${rename[@]}" $(includes "$work/ref") "$f"
done
for f in "$root"/Talvero/parser/*.cpp "${common_sources[@]/#/$root/common/}"; do
    compile "cur_$(basename "$f" .cpp).o" $(includes "$root") "$f"
done
compile caught_failure.o $(includes "$root") "$root/common/CaughtFailure.cpp"
here=$root/bench/parser/compare
compile side_ref.o "${rename[@]}" -DSIDE_FN=RunReference $(includes "$work/ref") \
    -I"$root/tests/Talvero" "$here/side.cpp"
compile side_cur.o -DSIDE_FN=RunCurrent $(includes "$root") -I"$root/tests/Talvero" "$here/side.cpp"
compile main.o -I"$root/bench/parser" "$here/main.cpp"
compile corpus.o "$root/bench/parser/corpus.cpp"
for job in $(jobs -p); do wait "$job"; done
g++ -o "$work/compare" "${objs[@]}"
"$work/compare" "$rounds"
