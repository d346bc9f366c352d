# 64-bit Windows with the MinGW-w64 cross compilers:
#   cmake -S . -B build-win64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake
# Tests run under Wine's 64-bit loader (cmake/wine-run.sh), in a Wine prefix of the build folder's own.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TABLETS_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../wine-run.sh)
