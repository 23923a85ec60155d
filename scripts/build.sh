# Sourced: configures and builds the trees under $BUILD. Expects ROOT, BUILD and JOBS.

build_native() {
  cmake -S "$ROOT" -B "$BUILD/native" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
  cmake --build "$BUILD/native" -j "$JOBS"
}

# The native unit tests, and a choice of the logger's end-to-end runs, under
# AddressSanitizer and UBSan, and under ThreadSanitizer.
build_sanitized() {
  cmake -S "$ROOT" -B "$BUILD/asan" -DTAVRIN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null &&
  cmake --build "$BUILD/asan" -j "$JOBS" &&
  cmake -S "$ROOT" -B "$BUILD/tsan" -DTAVRIN_SANITIZE_THREADS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        >/dev/null &&
  cmake --build "$BUILD/tsan" -j "$JOBS"
}

build_windows() {
  cmake -S "$ROOT" -B "$BUILD/windows" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" \
        -DCMAKE_BUILD_TYPE=Release >/dev/null &&
  cmake --build "$BUILD/windows" -j "$JOBS"
}

# The same Windows tree with assertions on: the shipped tree is Release, which
# compiles out every assert of the framework.
build_windows_checked() {
  cmake -S "$ROOT" -B "$BUILD/windows-checked" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE=-O2 -DCMAKE_CXX_FLAGS_RELEASE=-O2 >/dev/null &&
  cmake --build "$BUILD/windows-checked" -j "$JOBS"
}

# The logger and its tests for arm64 (run under qemu-user), against Debian's arm64
# packages unpacked into a root of the build's own.
build_arm64() {
  bash "$ROOT/scripts/arm64-root.sh" "$BUILD/arm64-root" &&
  cmake -S "$ROOT" -B "$BUILD/arm64" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/aarch64-linux-gnu.cmake" \
        -DTAVRIN_ARM64_ROOT="$BUILD/arm64-root/sysroot" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
  cmake --build "$BUILD/arm64" -j "$JOBS"
}
