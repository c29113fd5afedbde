# Lumivex: cross build for 64-bit Windows with mingw-w64 (the POSIX threads
# flavour, which std::thread needs), from a Debian machine.
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(LUMIVEX_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${LUMIVEX_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LUMIVEX_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${LUMIVEX_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${LUMIVEX_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests and tools started from CMake run the executables under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
