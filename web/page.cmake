# The page: pondra-ludo.js and .wasm from web_run.cpp, pondra-ludo.data (the templates and the
# font, mounted at /assets and /fonts), our own index.html and manifest, the icons, and the
# service worker that keeps them all for offline visits, all in PONDRA_WEB_DIR.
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
configure_file("${CMAKE_SOURCE_DIR}/web/manifest.webmanifest" "${PONDRA_WEB_DIR}/manifest.webmanifest" COPYONLY)

# The home-screen icons, painted with the window's board picture by a tool of this build run
# under node (emscripten's own runtime for its tools).
add_executable(make_icons ${CMAKE_SOURCE_DIR}/web/make_icons.cpp)
target_link_libraries(make_icons PRIVATE pondra_platform_sdl SDL2::SDL2 SDL2_image::SDL2_image pondra_warnings)
set_target_properties(make_icons PROPERTIES SUFFIX ".js")
target_link_options(make_icons PRIVATE -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=node
  # compiled in one go from the file: emscripten would fetch() it, which node cannot for a path
  -sWASM_ASYNC_COMPILATION=0)
set(PONDRA_ICONS icon-192.png icon-512.png maskable-192.png maskable-512.png apple-touch-icon.png)
list(TRANSFORM PONDRA_ICONS PREPEND "${PONDRA_WEB_DIR}/icons/")
add_custom_command(OUTPUT ${PONDRA_ICONS}
  COMMAND ${CMAKE_COMMAND} -E make_directory "${PONDRA_WEB_DIR}/icons"
  COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} "$<TARGET_FILE:make_icons>" "${PONDRA_WEB_DIR}/icons"
  DEPENDS make_icons VERBATIM)

# The service worker and the files' list, stamped with a hash of everything above: a rebuilt
# game is a new version, which the players' browsers fetch at their next visit.
add_custom_command(OUTPUT "${PONDRA_WEB_DIR}/service-worker.js" "${PONDRA_WEB_DIR}/page-files.json"
  COMMAND ${CMAKE_COMMAND} "-DPAGE_DIR=${PONDRA_WEB_DIR}" "-DWORKER_TEMPLATE=${CMAKE_SOURCE_DIR}/web/service-worker.js"
          -P "${CMAKE_SOURCE_DIR}/web/stamp_page.cmake"
  DEPENDS pondra-ludo ${PONDRA_ICONS} "${CMAKE_SOURCE_DIR}/web/service-worker.js" "${CMAKE_SOURCE_DIR}/web/stamp_page.cmake"
          "${PONDRA_WEB_DIR}/index.html" "${PONDRA_WEB_DIR}/manifest.webmanifest" VERBATIM)
add_custom_target(pondra-page ALL DEPENDS "${PONDRA_WEB_DIR}/service-worker.js")

# The probe of the browser's room and web clients (tests/web/net_probe.cpp), in a folder of its
# own beside the page's: a test serves it, players never see it.
add_executable(net_probe ${CMAKE_SOURCE_DIR}/tests/web/net_probe.cpp)
target_link_libraries(net_probe PRIVATE pondra_net pondra_warnings)
set_target_properties(net_probe PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY "${PONDRA_WEB_DIR}/../probe")
target_link_options(net_probe PRIVATE -sALLOW_MEMORY_GROWTH=1 -sEXPORTED_RUNTIME_METHODS=stringToUTF8)
configure_file("${CMAKE_SOURCE_DIR}/tests/web/net_probe.html" "${PONDRA_WEB_DIR}/../probe/index.html" COPYONLY)
