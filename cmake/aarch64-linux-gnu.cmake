# Cross-builds for arm64 (64-bit Arm Linux, as on Raspberry Pi OS 64-bit) on a Debian
# system with Debian's cross compiler and the arm64 libraries installed beside its own
# (scripts/test-arm64.sh makes such a system in a chroot):
#   cmake -S . -B build/arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# The libraries, their CMake packages and pkg-config files are the arm64 ones; the tools
# (moc, uic, pkg-config) are the machine's own.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
