# The browser build (cmake/web-toolchain.cmake, driven by scripts/web.sh): the game's libraries
# and the page, over the static browser libraries in PONDRA_WEB_PREFIX. No server, tests or
# benchmarks: those are desktop programs.
# Ours, not the package file in emscripten's own sysroot, which would fetch its port.
foreach(pkg SDL2 SDL2_ttf SDL2_mixer SDL2_image)
  set(${pkg}_DIR "${PONDRA_WEB_PREFIX}/lib/cmake/${pkg}" CACHE PATH "" FORCE)
endforeach()
find_package(SDL2 REQUIRED CONFIG)
find_package(SDL2_ttf REQUIRED CONFIG)
find_package(SDL2_mixer REQUIRED CONFIG)
# The image library reads and writes PNGs with its own code (stb); its package file still asks
# for libpng, which the browser build does not have.
add_library(PNG::PNG INTERFACE IMPORTED)
find_package(SDL2_image REQUIRED CONFIG)
# Static builds name their targets NAME-static; the game links the plain names.
foreach(lib SDL2::SDL2 SDL2_ttf::SDL2_ttf SDL2_mixer::SDL2_mixer SDL2_image::SDL2_image)
  if(NOT TARGET ${lib})
    add_library(${lib} INTERFACE IMPORTED)
    target_link_libraries(${lib} INTERFACE ${lib}-static)
  endif()
endforeach()

# The header-only libraries, copied into the prefix from Debian's -dev packages.
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE "${PONDRA_WEB_PREFIX}/include")
add_library(spdlog::spdlog INTERFACE IMPORTED)
target_include_directories(spdlog::spdlog SYSTEM INTERFACE "${PONDRA_WEB_PREFIX}/include")
target_compile_definitions(spdlog::spdlog INTERFACE SPDLOG_FMT_EXTERNAL FMT_HEADER_ONLY SPDLOG_NO_THREAD_ID)
# What the desktop links and the browser has no use for: one thread (the page's), no machine id
# to hash for the device id, and the browser's own sockets in place of Boost's.
foreach(unused Threads::Threads PkgConfig::SODIUM Boost::headers)
  add_library(${unused} INTERFACE IMPORTED)
endforeach()

add_library(pondra_warnings INTERFACE)
target_compile_options(pondra_warnings INTERFACE -Wall -Wextra -Wno-deprecated-experimental-coroutine)
# C++ exceptions are part of the engine's error handling (contained at the frame loop).
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

set(PONDRA_ASSETS_DIR "${CMAKE_SOURCE_DIR}/assets")
set(PONDRA_WEB_DIR "${CMAKE_BINARY_DIR}/play" CACHE PATH "the folder of the page, its .js, .wasm and .data")
include(GNUInstallDirs)
list(APPEND CMAKE_MODULE_PATH "${CMAKE_SOURCE_DIR}/cmake")
include(AddSubdirs)
if(EXISTS "${CMAKE_SOURCE_DIR}/wire/CMakeLists.txt")
  add_subdirectory(wire)  # the wire format the room client shares with the server: plain C++
endif()
add_subdirectory(src)
