# The libraries of the web edition, built for WebAssembly by
# scripts/build-web.sh and named here by their install prefixes
# (PELDA_WEB_PREFIXES). They get the target names the desktop build's
# find_package gives, so the folders' build files stay the same.

set(PELDA_WEB_PREFIXES "" CACHE STRING "Install prefixes of zlib, libjpeg, libopenmpt and SDL2 for WebAssembly")

function(pelda_web_library target header library)
  # Found again at every configure: the prefixes change with the versions.
  unset(${target}_include CACHE)
  unset(${target}_library CACHE)
  find_path(${target}_include ${header} PATHS ${PELDA_WEB_PREFIXES} PATH_SUFFIXES include include/SDL2
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH NO_CACHE REQUIRED)
  find_library(${target}_library ${library} PATHS ${PELDA_WEB_PREFIXES} PATH_SUFFIXES lib
               NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH NO_CACHE REQUIRED)
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${${target}_library})
  target_include_directories(${target} SYSTEM INTERFACE ${${target}_include})
endfunction()

pelda_web_library(ZLIB::ZLIB zlib.h libz.a)
pelda_web_library(JPEG::JPEG jpeglib.h libjpeg.a)
pelda_web_library(PkgConfig::OPENMPT libopenmpt/libopenmpt.h libopenmpt.a)
pelda_web_library(SDL2::SDL2 SDL_audio.h libSDL2.a)
