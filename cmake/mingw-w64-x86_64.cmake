# Cross-compiling for Windows x64 with Debian's MinGW-w64, in its posix-threads variant (the one
# whose libstdc++ has std::thread). scripts/windows.sh uses this file for the project and for the
# libraries it builds from Debian's source packages.
#
# Libraries are looked for only in the MinGW tree and in the folders that CMAKE_FIND_ROOT_PATH
# adds (the script passes its dependency folders), never among the build machine's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CORVENNA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${CORVENNA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CORVENNA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${CORVENNA_MINGW_TRIPLE}-windres)

list(APPEND CMAKE_FIND_ROOT_PATH /usr/${CORVENNA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every executable stands alone: the C++ runtime, winpthread and the libraries are linked in, so
# that corvenna-cli.exe is one file to copy and the tests run under Wine without DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Programs built here run under Wine: the tests through ctest, and GoogleTest's discovery of the
# cases at build time. CORVENNA_WINEPREFIX names the Wine prefix (scripts/windows.sh keeps one in
# its cache); Wine's own diagnostics are switched off so that a test's output is the program's.
find_program(CORVENNA_WINE64 NAMES wine64 PATHS /usr/lib/wine)
set(CORVENNA_WINEPREFIX "$ENV{WINEPREFIX}" CACHE PATH "Wine prefix the Windows programs run in")
if(CORVENNA_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/env WINEDEBUG=-all)
  if(CORVENNA_WINEPREFIX)
    list(APPEND CMAKE_CROSSCOMPILING_EMULATOR WINEPREFIX=${CORVENNA_WINEPREFIX})
  endif()
  list(APPEND CMAKE_CROSSCOMPILING_EMULATOR ${CORVENNA_WINE64})
endif()
