#!/usr/bin/env bash
# Sets up a Debian machine, builds, and runs every test: plain, then under
# AddressSanitizer and UBSan, then the fuzz targets for a short budget and
# the threaded tests under ThreadSanitizer.
set -uo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh || exit 1

export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
export EGL_PLATFORM=${EGL_PLATFORM:-surfaceless}
jobs=$(nproc)
passed=0
failed=0
status=0

# run_ctest DIR [ctest args...]: runs ctest in DIR and adds its counts.
run_ctest() {
  local dir=$1; shift
  local log; log=$(mktemp)
  (cd "$dir" && ctest --output-on-failure --timeout 600 -j"$jobs" "$@") 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  local line; line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [[ -n "$line" ]]; then
    local total fails
    total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
    fails=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
    passed=$((passed + total - fails))
    failed=$((failed + fails))
  fi
  rm -f "$log"
  [[ $rc -eq 0 ]] || status=1
}

# print_session_peaks DIR: the peak memory of each length of the session of
# mixed play in DIR's last ctest run (ctest shows a passed test's output
# only in its log).
print_session_peaks() {
  grep -h 'mixed play of' "$1/Testing/Temporary/LastTest.log" 2>/dev/null
}

echo "== format check"
# Every tracked C++ file must already be in the house format.
if ! git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format --dry-run -Werror; then
  echo "test.sh: files above differ from .clang-format (run clang-format -i on them)"
  status=1
fi

echo "== plain build"
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWERROR=ON || exit 1
run_ctest build -LE 'fuzz'
print_session_peaks build

echo "== default generator build"
# The generated-file rules must make their own folders (Ninja would make
# them, Makefiles do not): a fresh tree builds the tools and the pack.
rm -rf build-make
make_log=$(mktemp)
if ! { cmake -S . -B build-make -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCHMARKS=OFF &&
       cmake --build build-make -j"$jobs" --target resource_pack; } >"$make_log" 2>&1; then
  tail -n 30 "$make_log"
  echo "test.sh: the pack does not build with the default generator"
  status=1
fi
rm -f "$make_log"

echo "== AddressSanitizer + UBSan build"
scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON -DWERROR=ON || exit 1
# Mesa's rasterizer draws on the test's own thread here: LeakSanitizer's
# tracer, stopping a process at its exit, crashed now and then on the pool of
# rasterizer threads a GL test leaves behind.
# The session of mixed play runs ten minutes and the full half hour of the
# virtual clock here, beside the other tests.
TUNNELREX_SESSION_FRAMES=18000,54000 \
LP_NUM_THREADS=0 \
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0 \
  run_ctest build-asan -LE 'fuzz'
print_session_peaks build-asan

echo "== fuzz targets"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFUZZ=ON \
  -DBUILD_BENCHMARKS=OFF -DWERROR=ON >/dev/null || exit 1
cmake --build build-fuzz -j"$jobs" --target fuzz_targets || exit 1
if (cd build-fuzz && ctest -N -L fuzz | grep 'Test *#' >/dev/null); then
  LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp run_ctest build-fuzz -L fuzz
fi

echo "== ThreadSanitizer build"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE=thread >/dev/null || exit 1
cmake --build build-tsan -j"$jobs" --target tsan_tests || exit 1
if (cd build-tsan && ctest -N -L tsan | grep 'Test *#' >/dev/null); then
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_ctest build-tsan -L tsan
fi

echo "test.sh: $passed passed, $failed failed"
exit $status
