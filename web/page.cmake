# The page: pondra-ludo.js and .wasm from web_run.cpp, pondra-ludo.data (the templates and the
# font, mounted at /assets and /fonts), and our own index.html, all in PONDRA_WEB_DIR.
set(PONDRA_FONT_DIR /usr/share/fonts/truetype/dejavu)
add_executable(pondra-ludo ${CMAKE_SOURCE_DIR}/src/app/web_run.cpp)
target_link_libraries(pondra-ludo PRIVATE pondra_app pondra_platform_sdl pondra_warnings)
set_target_properties(pondra-ludo PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY "${PONDRA_WEB_DIR}")
target_link_options(pondra-ludo PRIVATE
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB
  -sEXPORTED_FUNCTIONS=_main,_pondra_start,_pondra_state,_pondra_frame_times -sEXPORTED_RUNTIME_METHODS=ccall,FS,ENV,UTF8ToString
  -lidbfs.js -sFORCE_FILESYSTEM=1
  # SDL's browser audio calls two helpers of emscripten's own library; their names start with
  # '$', which no build tool passes through unharmed, so they are in a response file
  "@${CMAKE_SOURCE_DIR}/web/library-functions.rsp"
  "--preload-file=${PONDRA_ASSETS_DIR}@/assets"
  "--preload-file=${PONDRA_FONT_DIR}/DejaVuSans.ttf@/fonts/DejaVuSans.ttf"
  "--preload-file=${PONDRA_FONT_DIR}/DejaVuSans-Bold.ttf@/fonts/DejaVuSans-Bold.ttf")
file(GLOB_RECURSE PONDRA_ASSET_FILES CONFIGURE_DEPENDS "${PONDRA_ASSETS_DIR}/*")
set_property(TARGET pondra-ludo APPEND PROPERTY LINK_DEPENDS ${PONDRA_ASSET_FILES})
add_custom_command(TARGET pondra-ludo POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different "${CMAKE_SOURCE_DIR}/web/index.html" "${PONDRA_WEB_DIR}/index.html")
