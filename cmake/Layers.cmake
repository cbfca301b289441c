# Each layer reaches its own headers and those of the layers beneath it, and nothing else: sources keep
# including "engine/SUBSYSTEM/X.h", "services/X.h" and "Assets/Code/X.h", but every target gets only the include roots
# its layer may use, so a forbidden include does not compile. The roots live in the build tree and hold
# symbolic links to the source folders:
#
#   layers/engine-base/engine/{core,time}                   the engine's base       (everything of the engine)
#   layers/engine-systems/engine/{render,ui,audio,io,web}   its subsystems          (the subsystems and above)
#   layers/engine/engine/*       every entry of engine/ but backends/   (the engine's top: host; services, game, apps)
#   layers/backends/engine/backends                                    (the back ends and apps)
#   layers/services/services                                           (services, game, apps)
#   layers/game/Assets/{Code,Scene}                                    (game, apps)
#   layers/apps/apps                                                   (apps, tests)
#
# On top, a layer that may not call a platform library or the standard library's files and threads gets a folder
# of stand-ins for those headers that stop with an #error, since the real ones sit in /usr/include, which no
# include root can hide.
set(HAYMAW_LAYERS "${CMAKE_BINARY_DIR}/layers")
file(REMOVE_RECURSE "${HAYMAW_LAYERS}")

function(haymaw_link from to)
  get_filename_component(parent "${to}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  file(CREATE_LINK "${from}" "${to}" SYMBOLIC)
endfunction()

# engine/ entry by entry, so that backends/ stays out; a folder (engine/core once the engine is grouped into
# subsystems) is linked whole, so a move inside engine/ needs no change here. A new entry reconfigures.
file(GLOB engine_entries LIST_DIRECTORIES true CONFIGURE_DEPENDS RELATIVE "${PROJECT_SOURCE_DIR}/engine"
  "${PROJECT_SOURCE_DIR}/engine/*")
# The engine's own layers, low to high: a folder includes its own layer and those beneath, never one above.
set(HAYMAW_ENGINE_BASE core time)
set(HAYMAW_ENGINE_SYSTEMS render ui audio io web)
set(HAYMAW_ENGINE_TOP host)
foreach(entry IN LISTS engine_entries)
  if(NOT entry STREQUAL "backends" AND NOT entry STREQUAL "CMakeLists.txt")
    haymaw_link("${PROJECT_SOURCE_DIR}/engine/${entry}" "${HAYMAW_LAYERS}/engine/engine/${entry}")
    if(entry IN_LIST HAYMAW_ENGINE_BASE)
      haymaw_link("${PROJECT_SOURCE_DIR}/engine/${entry}" "${HAYMAW_LAYERS}/engine-base/engine/${entry}")
    elseif(entry IN_LIST HAYMAW_ENGINE_SYSTEMS)
      haymaw_link("${PROJECT_SOURCE_DIR}/engine/${entry}" "${HAYMAW_LAYERS}/engine-systems/engine/${entry}")
    elseif(NOT entry IN_LIST HAYMAW_ENGINE_TOP)
      message(FATAL_ERROR "engine/${entry} is in no layer of the engine: name it in cmake/Layers.cmake")
    endif()
  endif()
endforeach()
haymaw_link("${PROJECT_SOURCE_DIR}/engine/backends" "${HAYMAW_LAYERS}/backends/engine/backends")
haymaw_link("${PROJECT_SOURCE_DIR}/services" "${HAYMAW_LAYERS}/services/services")
haymaw_link("${PROJECT_SOURCE_DIR}/Assets/Code" "${HAYMAW_LAYERS}/game/Assets/Code")
haymaw_link("${PROJECT_SOURCE_DIR}/Assets/Scene" "${HAYMAW_LAYERS}/game/Assets/Scene")
haymaw_link("${PROJECT_SOURCE_DIR}/apps" "${HAYMAW_LAYERS}/apps/apps")

# The stand-ins. Each group is a set of headers only some layers may use; a layer that may not gets a folder
# (layers/forbidden/LAYER) in which each of them stops with an #error naming who may.
set(forbidden_sdl SDL.h SDL_image.h SDL_mixer.h SDL_ttf.h)
if(NOT EMSCRIPTEN)
  file(GLOB sdl_headers RELATIVE /usr/include/SDL2 /usr/include/SDL2/*.h)
  list(APPEND forbidden_sdl ${sdl_headers})
endif()
list(REMOVE_DUPLICATES forbidden_sdl)
set(forbidden_sdl_paths)
foreach(header IN LISTS forbidden_sdl)
  list(APPEND forbidden_sdl_paths "${header}" "SDL2/${header}")
endforeach()
file(GLOB curl_headers RELATIVE /usr/include/x86_64-linux-gnu/curl /usr/include/x86_64-linux-gnu/curl/*.h
  /usr/include/curl/*.h)
list(APPEND curl_headers curl.h)
set(forbidden_curl_paths)
foreach(header IN LISTS curl_headers)
  get_filename_component(name "${header}" NAME)
  list(APPEND forbidden_curl_paths "curl/${name}")
endforeach()
list(REMOVE_DUPLICATES forbidden_curl_paths)
set(forbidden_httplib_paths httplib.h)
# The standard library's files and threads: stood in for on the desktop, where the checks run; the browser's
# library has headers of its own that include these.
if(EMSCRIPTEN)
  set(forbidden_files_paths)
  set(forbidden_threads_paths)
else()
  set(forbidden_files_paths fstream filesystem)  # as <fstream>, <filesystem>
  set(forbidden_threads_paths thread)
endif()
set(forbidden_sdl_what "SDL")
set(forbidden_sdl_owner "the back end's; go through the engine")
set(forbidden_curl_what "curl")
set(forbidden_curl_owner "engine/web's; go through engine::WebService")
set(forbidden_httplib_what "cpp-httplib")
set(forbidden_httplib_owner "the config server's")
set(forbidden_files_what "files")
set(forbidden_files_owner "engine/io's; go through engine::Files or engine::KeyValueStore")
set(forbidden_threads_what "threads")
set(forbidden_threads_owner "the engine's; go through engine::JobRunner and routines")

# Usage: haymaw_forbid(LAYER "WHO" GROUP...): the stand-ins of each GROUP (sdl curl httplib files threads) for LAYER.
function(haymaw_forbid layer who)
  foreach(group IN LISTS ARGN)
    foreach(path IN LISTS forbidden_${group}_paths)
      file(WRITE "${HAYMAW_LAYERS}/forbidden/${layer}/${path}"
        "#error \"${who} does not use ${forbidden_${group}_what}: ${path} is ${forbidden_${group}_owner}\"\n")
    endforeach()
  endforeach()
endfunction()
# Threads live in the engine's base (jobs, serial work) and io (the line appender), files in io (and in the
# readers of audio and web), curl in web: the subsystems keep all three, the base and the top files and curl.
haymaw_forbid(engine-base "the engine's base" sdl curl httplib files)
haymaw_forbid(engine-systems "an engine subsystem" sdl httplib)
haymaw_forbid(engine "the engine's top" sdl curl httplib files)
haymaw_forbid(backends "a back end" curl httplib)
haymaw_forbid(services "a service" sdl curl httplib files)
haymaw_forbid(game "game code" sdl curl httplib files threads)

# The roots of one layer, on a target of that layer.
# Usage: haymaw_layer(target engine-base|engine-systems|engine|backends|services|game|apps)
# The base and the subsystems keep their roots to themselves: what links them sees the engine whole.
function(haymaw_layer target layer)
  if(layer STREQUAL "engine-base")
    target_include_directories(${target} PRIVATE "${HAYMAW_LAYERS}/engine-base")
  elseif(layer STREQUAL "engine-systems")
    target_include_directories(${target} PRIVATE "${HAYMAW_LAYERS}/engine-base" "${HAYMAW_LAYERS}/engine-systems")
  elseif(layer STREQUAL "engine")
    target_include_directories(${target} PUBLIC "${HAYMAW_LAYERS}/engine")
  elseif(layer STREQUAL "backends")
    target_include_directories(${target} PUBLIC "${HAYMAW_LAYERS}/engine" "${HAYMAW_LAYERS}/backends")
  elseif(layer STREQUAL "services")
    target_include_directories(${target} PUBLIC "${HAYMAW_LAYERS}/engine" "${HAYMAW_LAYERS}/services")
  elseif(layer STREQUAL "game")
    target_include_directories(${target} PUBLIC "${HAYMAW_LAYERS}/engine" "${HAYMAW_LAYERS}/services"
      "${HAYMAW_LAYERS}/game")
  elseif(layer STREQUAL "apps")
    target_include_directories(${target} PUBLIC "${HAYMAW_LAYERS}/engine" "${HAYMAW_LAYERS}/backends"
      "${HAYMAW_LAYERS}/services" "${HAYMAW_LAYERS}/game" "${HAYMAW_LAYERS}/apps")
  else()
    message(FATAL_ERROR "haymaw_layer: no layer ${layer}")
  endif()
  # Its own stand-ins only: what links the target keeps those of its own layer.
  if(IS_DIRECTORY "${HAYMAW_LAYERS}/forbidden/${layer}")
    target_include_directories(${target} BEFORE PRIVATE "${HAYMAW_LAYERS}/forbidden/${layer}")
  endif()
endfunction()
