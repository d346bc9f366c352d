# What the two Windows toolchains share. The including file sets TABLETS_MINGW_TRIPLET first. The
# posix-thread compilers are the ones whose runtime has std::thread, std::mutex and the like.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${TABLETS_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TABLETS_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TABLETS_MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TABLETS_MINGW_TRIPLET})
# Programs (the embedding script, ctest's helpers) come from the build machine; libraries and headers
# only from the cross sysroot, so nothing of the Linux build leaks in.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
