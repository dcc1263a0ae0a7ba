# What the cross builds' tool chain files share: libraries and their
# headers come only from the prefix that the target's build-deps.sh fills
# (QV_DEPS_PREFIX), never from the host.

# try_compile() reads the tool chain file again in a fresh project.
if(NOT QV_DEPS_PREFIX AND DEFINED ENV{QV_DEPS_PREFIX})
  set(QV_DEPS_PREFIX "$ENV{QV_DEPS_PREFIX}")
endif()
if(NOT QV_DEPS_PREFIX)
  message(FATAL_ERROR "set QV_DEPS_PREFIX to the prefix that the target's build-deps.sh fills")
endif()
set(ENV{QV_DEPS_PREFIX} "${QV_DEPS_PREFIX}")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QV_DEPS_PREFIX)

# pkg-config sees the prefix and nothing of the host (whose SDL2 headers
# would otherwise win), and gives what a static link needs.
set(ENV{PKG_CONFIG_LIBDIR} "${QV_DEPS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(PKG_CONFIG_ARGN --static CACHE STRING "")
