# 32-bit Windows with the MinGW-w64 cross compilers:
#   cmake -S . -B build-win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-i686.cmake
# Built and linked only: our machines cannot run 32-bit programs (no 32-bit emulation in the kernel), so
# no emulator is set and the build's tests are not registered.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TABLETS_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
