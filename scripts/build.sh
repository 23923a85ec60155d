# Sourced: configures and builds the native, sanitizer and Windows trees under $BUILD.
# Expects ROOT, BUILD and JOBS.

build_trees() {
  cmake -S "$ROOT" -B "$BUILD/native" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
  cmake --build "$BUILD/native" -j "$JOBS" &&
  cmake -S "$ROOT" -B "$BUILD/asan" -DTAVRIN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null &&
  cmake --build "$BUILD/asan" -j "$JOBS" &&
  cmake -S "$ROOT" -B "$BUILD/windows" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" \
        -DCMAKE_BUILD_TYPE=Release >/dev/null &&
  cmake --build "$BUILD/windows" -j "$JOBS"
}
