# Cross build for 64-bit Windows with Debian's MinGW-w64 (the posix thread model, for std::thread).
# QXR_WINDOWS_PREFIX names the folder that holds Qt and the libraries built for Windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QXR_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QXR_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QXR_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${QXR_MINGW}-windres)

if(NOT QXR_WINDOWS_PREFIX AND DEFINED ENV{QXR_WINDOWS_PREFIX})
    set(QXR_WINDOWS_PREFIX $ENV{QXR_WINDOWS_PREFIX})
endif()
# try_compile projects see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QXR_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${QXR_MINGW} ${QXR_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config answers for the Windows libraries only.
set(ENV{PKG_CONFIG_LIBDIR} "${QXR_WINDOWS_PREFIX}/lib/pkgconfig:/usr/${QXR_MINGW}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
