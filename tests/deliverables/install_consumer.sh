#!/usr/bin/env bash
# cmake --install into a temporary prefix, then a project of its own finds
# the package, builds against it and runs: install_consumer.sh BUILD_DIR SOURCE_DIR
# Checks that the consumer's calls work and load from the prefix, that the
# package carries the deliverables, the platform, the stand-ins and headers,
# that the folders RtComps holds are not installed as archives, and that the
# installed archives carry no debug information.
set -uo pipefail
build=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || fail "install: $(tail -5 "$work/install.log")"
lib=$prefix/lib
[ -d "$lib" ] || lib=$(dirname "$(find "$prefix" -name 'libostrakplatform.so' | head -1)")

for f in "$lib/libRtComps.so" "$lib/libMasterComp.so" "$lib/libostrakplatform.so" "$lib/ostrak/libParamStore.so" \
         "$lib/ostrak/libErrorLib.so" "$prefix/include/ostrak/data/USClientDataSet.h" \
         "$prefix/include/ostrak/platform/core/DynLibs.h" "$prefix/include/ostrak/standins/StandinSupport.h" \
         "$prefix/bin/ostrak_host"; do
  [ -e "$f" ] || fail "not installed: ${f#"$prefix"/}"
done
# The export libraries with their C headers.
for f in "$lib/libAuthMail.so" "$lib/libAuthMail64.so" "$lib/libPubFuncs.so" \
         "$prefix/include/ostrak/authmail/AuthMailExports.h" "$prefix/include/ostrak/pubfuncs/PubFuncs.h" \
         "$prefix/include/ostrak/platform/core/OstrakAbi.h"; do
  [ -e "$f" ] || fail "not installed: ${f#"$prefix"/}"
done
for held in sqlparser data controls content; do
  [ ! -e "$lib/libostrak_$held.a" ] || fail "libostrak_$held.a installed beside RtComps, which holds it"
done
for held in formsvc ancestors; do
  [ ! -e "$lib/libostrak_$held.a" ] || fail "libostrak_$held.a installed beside MasterComp, which holds it"
done
for a in "$lib"/*.a; do
  [ -e "$a" ] || continue
  if objdump -h "$a" | grep -q '\.debug_info'; then
    fail "$(basename "$a") carries debug information"
  fi
done

# The consumer, against the prefix only.
env -u LD_LIBRARY_PATH cmake -S "$src/tests/deliverables/consumer" -B "$work/consumer" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" >"$work/configure.log" 2>&1 ||
  fail "configure: $(cat "$work/configure.log")"
cmake --build "$work/consumer" >"$work/build.log" 2>&1 || fail "build: $(tail -30 "$work/build.log")"
OSTRAK_HOME=$work/home env -u LD_LIBRARY_PATH -u OSTRAK_LIB_PATH "$work/consumer/consumer" \
  >"$work/out" 2>"$work/err" || fail "run: $(cat "$work/out" "$work/err")"
out=$(cat "$work/out")
expect() { grep -qxF -- "$1" "$work/out" || fail "expected \"$1\" in: $out"; }
expect "quoted: 'O''Brien'"
expect "amount: SIETE PESOS MCTE *****"
expect "handoff: PROGRAMA=BI_EMPLE"
grep -q "^rtcomps: $lib/libRtComps.so" "$work/out" || fail "RtComps not from the prefix: $out"
grep -q "^mastercomp: $lib/libMasterComp.so" "$work/out" || fail "MasterComp not from the prefix: $out"
grep -q "^platform: $lib/libostrakplatform.so" "$work/out" || fail "platform not from the prefix: $out"
grep -q "^paramstore: $lib/ostrak/libParamStore.so$" "$work/out" || fail "ParamStore not from the prefix: $out"
echo "ok: $(du -sh "$prefix" | cut -f1) installed"
