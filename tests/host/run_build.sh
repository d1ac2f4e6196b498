#!/usr/bin/env bash
# scripts/run.sh around its build, with a cmake stand-in first on PATH (a real
# build cannot run inside the test run): run_build.sh <case> SOURCE_DIR
#   fails     the build fails: the starting line, the build's own output,
#             then one closing line on stderr; status 1, nothing on stdout,
#             the host not started.
#   progress  the build succeeds: the starting line and the build's progress
#             on stderr, then the host runs (here its --help) and owns stdout.
set -uo pipefail
case_=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED ($case_): $*" >&2; exit 1; }

mkdir -p "$work/bin"
cat > "$work/bin/cmake" <<STUB
#!/usr/bin/env bash
if [ "\$1" = "--build" ]; then
  echo "[1/2] Building CXX object stand-in.cpp.o"
  echo "[2/2] Linking CXX executable stand-in"
  if [ "$case_" = fails ]; then
    echo "stand-in.cpp:1: error: something is wrong" >&2
    exit 1
  fi
fi
exit 0
STUB
chmod +x "$work/bin/cmake"

PATH="$work/bin:$PATH" QT_QPA_PLATFORM=offscreen timeout 120 bash "$src/scripts/run.sh" --help \
  >"$work/out" 2>"$work/err"
rc=$?
first=$(head -n 1 "$work/err")
last=$(tail -n 1 "$work/err")
[[ "$first" == "run.sh: building"* ]] || fail "first line: $first"
grep -q "^\[1/2\] Building CXX object stand-in.cpp.o$" "$work/err" || fail "no progress on stderr: $(cat "$work/err")"
grep -q "Building" "$work/out" && fail "build output on stdout"
case $case_ in
  fails)
    [ "$rc" -eq 1 ] || fail "status $rc"
    [[ "$last" == "run.sh: the build failed"* ]] || fail "last line: $last"
    grep -q "error: something is wrong" "$work/err" || fail "the build's message is lost"
    [ ! -s "$work/out" ] || fail "stdout: $(cat "$work/out")"
    ;;
  progress)
    [ "$rc" -eq 0 ] || fail "status $rc: $(cat "$work/err")"
    grep -q -- "--png" "$work/out" || fail "the host's help is not on stdout: $(cat "$work/out")"
    grep -q "build failed" "$work/err" && fail "a failure line after a good build"
    ;;
  *) fail "unknown case" ;;
esac
echo "ok ($case_)"
