# Cross build for 32-bit Windows with Debian's MinGW-w64 (posix threads
# variant, package g++-mingw-w64-i686-posix). The only thing taken from the
# build host is the header-only Boost under /usr/include/boost: it is exposed
# through a directory that holds nothing but that one link, so no other host
# header (glibc's in particular) can shadow the MinGW ones.
#
#   cmake -S . -B build/windows -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DQUORVEL_TESTS=OFF

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(QUORVEL_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${QUORVEL_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUORVEL_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QUORVEL_MINGW_TRIPLET}-windres)

# Boost's configuration takes thread_local for missing on MinGW, and
# Boost.Multiprecision then prints a note about pre-C++11 compilers in every
# file that includes it; the build is C++20, so the note is switched off.
# GCC 12 reports a false -Wrestrict inside std::string at -O2 and above
# (GCC bug 105329), which only shows with this target's 32-bit size_t.
set(CMAKE_CXX_FLAGS_INIT "-DBOOST_MP_DISABLE_DEPRECATE_03_WARNING -Wno-restrict")

# Headers, libraries and packages come from the MinGW sysroot only.
set(CMAKE_FIND_ROOT_PATH /usr/${QUORVEL_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Boost: headers only, from the host.
set(QUORVEL_HOST_BOOST /usr/include/boost CACHE PATH "Host directory of the Boost headers")
set(_quorvel_boost_dir ${CMAKE_BINARY_DIR}/host-boost)
if(NOT EXISTS ${_quorvel_boost_dir}/boost)
  file(MAKE_DIRECTORY ${_quorvel_boost_dir})
  file(CREATE_LINK ${QUORVEL_HOST_BOOST} ${_quorvel_boost_dir}/boost SYMBOLIC)
endif()
set(Boost_NO_BOOST_CMAKE ON)
set(Boost_NO_SYSTEM_PATHS ON)
set(Boost_INCLUDE_DIR ${_quorvel_boost_dir} CACHE PATH "Boost headers for the cross build" FORCE)
