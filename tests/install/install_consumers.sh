#!/usr/bin/env bash
# install_consumers.sh BUILD_DIR: installs into a fresh prefix and builds two consumers against it, one through
# pkg-config and one through find_package(LumarikAPI); both must run and start nothing but the library.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
pc=$(find "$prefix" -name LumarikAPI.pc)
grep -q '/usr/local' "$pc" && { echo "LumarikAPI.pc names /usr/local: $pc"; exit 1; }
cat >"$work/host.c" <<'C'
#include <LumarikAPI.h>
#include <stdio.h>
int main(void) {
  /* No Data folder here: start-up fails cleanly and says why. */
  int n = PRAXEL_Init("/nonexistent", NULL);
  printf("init %d\n", n);
  return PRAXEL_GetLastErrorMsg() != NULL ? 0 : 1;
}
C
export PKG_CONFIG_PATH=$(dirname "$pc")
# shellcheck disable=SC2046
cc -std=c99 "$work/host.c" -o "$work/host_pc" $(pkg-config --cflags --libs LumarikAPI)
LD_LIBRARY_PATH=$(pkg-config --variable=libdir LumarikAPI) "$work/host_pc" >/dev/null
mkdir -p "$work/consumer"
cp "$work/host.c" "$work/consumer/host.c"
cat >"$work/consumer/CMakeLists.txt" <<'CM'
cmake_minimum_required(VERSION 3.24)
project(consumer C)
find_package(LumarikAPI REQUIRED)
add_executable(host host.c)
target_link_libraries(host PRIVATE Lumarik::LumarikAPI)
CM
cmake -S "$work/consumer" -B "$work/consumer/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/consumer/build" >/dev/null
"$work/consumer/build/host" >/dev/null
echo "both consumers built and ran against $prefix"
