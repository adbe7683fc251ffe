# Cross-compiles a native 64-bit Windows build with MinGW-w64 (the POSIX
# thread model of Debian's g++-mingw-w64-x86-64-posix). The program is
# linked statically, so veskarin.exe runs on its own, without the MinGW
# runtime DLLs beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VESKARIN_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VESKARIN_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VESKARIN_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VESKARIN_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VESKARIN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
