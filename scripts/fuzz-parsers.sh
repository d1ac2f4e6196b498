#!/usr/bin/env bash
# Fuzzes the boolean condition evaluator (TZsAnalExpr), the arithmetic
# formula parser (TMathParser) and the SQL normalisation, scanners and
# statement parser (sqlparser/) with libFuzzer under AddressSanitizer and
# UBSan, for a bounded time each. Not part of CI.
#
#   scripts/fuzz-parsers.sh [seconds-per-target [target...]]
#
# seconds default to 60; targets (zsanalexpr, mathparser, sqlparser) to all.
#
# Builds fuzz/ with clang in $OSTRAK_FUZZ_DIR (default /tmp/ostrak-fuzz),
# seeds each corpus from fuzz/seeds-*.txt (one input a line) and keeps the
# corpus there between runs. Exits non-zero when a target finds a crash, a
# leak or an input slower than 10 s; libFuzzer leaves the input as crash-*,
# leak-* or timeout-* in the work folder.
set -euo pipefail

secs=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
work=${OSTRAK_FUZZ_DIR:-/tmp/ostrak-fuzz}

if ! command -v clang++ >/dev/null 2>&1; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang
fi

mkdir -p "$work"
CXX=clang++ cmake -S "$root/fuzz" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$work/build" -j"$(nproc)"

status=0
# SQL inputs run up to 64 KB, long enough for deep nesting.
declare -A maxlen=([zsanalexpr]=4096 [mathparser]=4096 [sqlparser]=65536)
targets=("${@:2}")
[ ${#targets[@]} -gt 0 ] || targets=(zsanalexpr mathparser sqlparser)
for target in "${targets[@]}"; do
  corpus="$work/corpus-$target"
  mkdir -p "$corpus"
  n=0
  while IFS= read -r line; do
    n=$((n + 1))
    printf '%s' "$line" > "$corpus/seed-$n"
  done < "$root/fuzz/seeds-$target.txt"

  echo "== fuzz_$target for ${secs}s"
  if ! (cd "$work" && ASAN_OPTIONS=detect_leaks=1 "$work/build/fuzz_$target" "$corpus" \
        -dict="$root/fuzz/$target.dict" -max_total_time="$secs" -max_len="${maxlen[$target]}" \
        -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 2>"$work/fuzz_$target.log"); then
    status=1
    echo "fuzz_$target FAILED; see $work/fuzz_$target.log"
  fi
  grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss_mb|Done )' "$work/fuzz_$target.log" || true
done
exit $status
