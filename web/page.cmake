# The page: pondra-ludo.js and .wasm from web_run.cpp, pondra-ludo.data (the templates and the
# font, mounted at /assets and /fonts), and our own index.html, all in PONDRA_WEB_DIR.
set(PONDRA_FONT_DIR /usr/share/fonts/truetype/dejavu)
add_executable(pondra-ludo ${CMAKE_SOURCE_DIR}/src/app/web_run.cpp)
target_link_libraries(pondra-ludo PRIVATE pondra_app pondra_platform_sdl pondra_warnings)
set_target_properties(pondra-ludo PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY "${PONDRA_WEB_DIR}")
target_link_options(pondra-ludo PRIVATE
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB
  -sEXPORTED_FUNCTIONS=_main,_pondra_start,_pondra_state,_pondra_command,_pondra_resize,_pondra_frame_times -sEXPORTED_RUNTIME_METHODS=ccall,FS,ENV,UTF8ToString
  -lidbfs.js -sFORCE_FILESYSTEM=1
  # SDL's browser audio calls two helpers of emscripten's own library; their names start with
  # '$', which no build tool passes through unharmed, so they are in a response file
  "@${CMAKE_SOURCE_DIR}/web/library-functions.rsp"
  "--preload-file=${PONDRA_ASSETS_DIR}@/assets"
  "--preload-file=${PONDRA_FONT_DIR}/DejaVuSans.ttf@/fonts/DejaVuSans.ttf"
  "--preload-file=${PONDRA_FONT_DIR}/DejaVuSans-Bold.ttf@/fonts/DejaVuSans-Bold.ttf")
file(GLOB_RECURSE PONDRA_ASSET_FILES CONFIGURE_DEPENDS "${PONDRA_ASSETS_DIR}/*")
set_property(TARGET pondra-ludo APPEND PROPERTY LINK_DEPENDS ${PONDRA_ASSET_FILES})
# Copied at configure time; a change to the page configures again by itself.
configure_file("${CMAKE_SOURCE_DIR}/web/index.html" "${PONDRA_WEB_DIR}/index.html" COPYONLY)

# The probe of the browser's room and web clients (tests/web/net_probe.cpp), in a folder of its
# own beside the page's: a test serves it, players never see it.
add_executable(net_probe ${CMAKE_SOURCE_DIR}/tests/web/net_probe.cpp)
target_link_libraries(net_probe PRIVATE pondra_net pondra_warnings)
set_target_properties(net_probe PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY "${PONDRA_WEB_DIR}/../probe")
target_link_options(net_probe PRIVATE -sALLOW_MEMORY_GROWTH=1 -sEXPORTED_RUNTIME_METHODS=stringToUTF8)
configure_file("${CMAKE_SOURCE_DIR}/tests/web/net_probe.html" "${PONDRA_WEB_DIR}/../probe/index.html" COPYONLY)
