# The web: the program as a page (tablets.html with its .js and .wasm) with Debian's emscripten and WebGL 2:
#   cmake -S . -B build-web -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/emscripten.cmake \
#         -DCMAKE_BUILD_TYPE=Release
#   cmake --build build-web --target tablets
# Serve build-web/app with scripts/serve.sh. Tests and benchmarks are not built for the web.
#
# Debian's packaging asks for three things: its JavaScript optimiser finds its modules only through
# NODE_PATH (links at -O1 and above fail on 'acorn' otherwise), .html output needs -sMINIFY_HTML=0 (the
# minifier is not packaged), and its add-on ports cannot be built (the cache is read-only), so nothing here
# uses one.
if(NOT EMSCRIPTEN_ROOT_PATH)
  find_program(TABLETS_EMCC emcc)
  if(TABLETS_EMCC)
    get_filename_component(TABLETS_EMCC_REAL "${TABLETS_EMCC}" REALPATH)
    get_filename_component(EMSCRIPTEN_ROOT_PATH "${TABLETS_EMCC_REAL}" DIRECTORY)
  endif()
  if(NOT EXISTS "${EMSCRIPTEN_ROOT_PATH}/cmake/Modules/Platform/Emscripten.cmake")
    set(EMSCRIPTEN_ROOT_PATH /usr/share/emscripten)
  endif()
endif()
if(NOT EXISTS "${EMSCRIPTEN_ROOT_PATH}/cmake/Modules/Platform/Emscripten.cmake")
  message(FATAL_ERROR "emscripten is not installed (Debian's package: emscripten)")
endif()
include("${EMSCRIPTEN_ROOT_PATH}/cmake/Modules/Platform/Emscripten.cmake")

# Threads (the timers' workers) and exceptions as JavaScript exceptions: WebAssembly's own exceptions
# break this emscripten's asynchronous unwinding, which the page's loop needs.
set(CMAKE_C_FLAGS_INIT "-pthread -fexceptions")
set(CMAKE_CXX_FLAGS_INIT "-pthread -fexceptions")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-pthread -fexceptions")
# The linker runs the JavaScript optimiser, which needs Debian's node modules.
set(TABLETS_NODE_PATH /usr/share/nodejs)
set(CMAKE_C_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${TABLETS_NODE_PATH})
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${TABLETS_NODE_PATH})
