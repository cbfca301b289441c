# The browser build links the static WebAssembly libraries that tools/web/deps.sh builds from Debian's
# sources. They are named here with the same targets as the desktop build's packages, so every other
# CMakeLists.txt stays the same on both.
if(NOT HAYMAW_WEB_PREFIX)
  message(FATAL_ERROR "HAYMAW_WEB_PREFIX must name the folder tools/web/deps.sh printed")
endif()

function(haymaw_web_library target file)
  if(NOT EXISTS "${HAYMAW_WEB_PREFIX}/lib/${file}")
    message(FATAL_ERROR "${HAYMAW_WEB_PREFIX}/lib/${file} is missing: run tools/web/deps.sh")
  endif()
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION "${HAYMAW_WEB_PREFIX}/lib/${file}")
  target_include_directories(${target} SYSTEM INTERFACE ${ARGN})
endfunction()

set(_inc "${HAYMAW_WEB_PREFIX}/include")
haymaw_web_library(SDL2::SDL2 libSDL2.a "${_inc}" "${_inc}/SDL2")
haymaw_web_library(haymaw_web_freetype libfreetype.a "${_inc}/freetype2")
haymaw_web_library(SDL2_image::SDL2_image libSDL2_image.a "${_inc}/SDL2")
haymaw_web_library(SDL2_ttf::SDL2_ttf libSDL2_ttf.a "${_inc}/SDL2")
haymaw_web_library(SDL2_mixer::SDL2_mixer libSDL2_mixer.a "${_inc}/SDL2")
haymaw_web_library(pugixml::pugixml libpugixml.a "${_inc}")
haymaw_web_library(haymaw_md libmd.a "${_inc}")
target_link_libraries(SDL2_image::SDL2_image INTERFACE SDL2::SDL2)
target_link_libraries(SDL2_mixer::SDL2_mixer INTERFACE SDL2::SDL2)
target_link_libraries(SDL2_ttf::SDL2_ttf INTERFACE haymaw_web_freetype SDL2::SDL2)
