# Cross build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build-mingw -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake ...
# The posix flavour of the compiler gives std::thread and std::mutex (through winpthreads).
# Everything from the toolchain (libgcc, libstdc++, winpthread) is linked in statically, so
# varsel.exe, varsel-batch.exe and the test DLLs need nothing beside them but Windows' own DLLs;
# -static-libgcc -static-libstdc++ alone would still leave libwinpthread-1.dll to ship.
# Executables whose entry point is wmain or wWinMain (UTF-16 command line) add
#   target_link_options(<target> PRIVATE -municode)
# themselves; set here it would break every program that has a plain main().
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VARSEL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VARSEL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VARSEL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VARSEL_MINGW_TRIPLE}-windres)

# Headers and libraries from the mingw-w64 tree only; programs (code generators) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${VARSEL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

