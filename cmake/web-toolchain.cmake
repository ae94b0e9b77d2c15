# The browser build: Debian's emscripten, with the static SDL2 / FreeType / SDL2_ttf /
# SDL2_mixer / SDL2_image that scripts/web.sh builds from Debian's sources under
# PONDRA_WEB_PREFIX (libraries and the header-only ones copied there).
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
set(PONDRA_WEB_PREFIX "" CACHE PATH "where scripts/web.sh installed the browser libraries")
list(APPEND CMAKE_FIND_ROOT_PATH "${PONDRA_WEB_PREFIX}")
list(APPEND CMAKE_PREFIX_PATH "${PONDRA_WEB_PREFIX}")
