# Cross-compiles the logger for 64-bit ARM Linux (a Raspberry Pi's Debian) with
# clang, against the root of Debian arm64 packages that scripts/arm64-root.sh
# unpacks: libraries, headers and pkg-config files are looked up there only, so
# whatever the logger's CMake asks for is the arm64 build of it. Tests run the
# programs under qemu-user (there is no binfmt to start them directly).
# clang, not aarch64-linux-gnu-g++: Debian 12's arm64 cross gcc conflicts with
# gcc-multilib, which the i386 preload library of the native tree needs.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(TAVRIN_ARM64_ROOT "${CMAKE_CURRENT_LIST_DIR}/../build/arm64-root/sysroot"
    CACHE PATH "The root of unpacked Debian arm64 packages (scripts/arm64-root.sh)")
# The compiler checks read this file again in projects of their own: they get
# the same root. Its path is resolved, so that CMake knows the root's include
# folder, which pkg-config names, for the compiler's own and leaves it out.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TAVRIN_ARM64_ROOT)
file(REAL_PATH "${TAVRIN_ARM64_ROOT}" TAVRIN_ARM64_ROOT)
set(CMAKE_SYSROOT "${TAVRIN_ARM64_ROOT}")

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)
# The machine's own ld knows only x86; lld links for any target clang has.
set(CMAKE_EXE_LINKER_FLAGS_INIT -fuse-ld=lld)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -fuse-ld=lld)

set(CMAKE_FIND_ROOT_PATH "${TAVRIN_ARM64_ROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${TAVRIN_ARM64_ROOT}")
set(ENV{PKG_CONFIG_LIBDIR}
    "${TAVRIN_ARM64_ROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${TAVRIN_ARM64_ROOT}/usr/share/pkgconfig")

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L "${TAVRIN_ARM64_ROOT}")
