# cmake -DBUILD_DIR=... -DWORK_DIR=... -DSCRIPT=... -P install_and_start.cmake
file(REMOVE_RECURSE "${WORK_DIR}")

execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${WORK_DIR}/prefix"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}):\n${out}\n${err}")
endif()
foreach(file bin/pondra-ludo bin/pondra-server share/pondra-ludo/assets/templates/Scenes/SplashScreen.json
             share/applications/pondra-ludo.desktop share/icons/hicolor/scalable/apps/pondra-ludo.svg)
  if(NOT EXISTS "${WORK_DIR}/prefix/${file}")
    message(FATAL_ERROR "the install has no ${file}")
  endif()
endforeach()

# Starts `program` headless on the script; it must pass and say it took its assets from `assets`.
function(start_game program assets)
  file(REMOVE_RECURSE "${WORK_DIR}/data")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=PONDRA_ASSETS
      "${program}" --headless --server off --data-dir "${WORK_DIR}/data" --script "${SCRIPT}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${program} exited with ${rc}:\n${out}\n${err}")
  endif()
  string(FIND "${err}" "assets folder: ${assets}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${program} did not take its assets from ${assets}:\n${err}")
  endif()
  message(STATUS "${program}: started with the assets of ${assets}")
endfunction()

start_game("${WORK_DIR}/prefix/bin/pondra-ludo" "${WORK_DIR}/prefix/share/pondra-ludo/assets")

# An installed game moved to another prefix finds the assets under its own.
file(RENAME "${WORK_DIR}/prefix" "${WORK_DIR}/moved")
start_game("${WORK_DIR}/moved/bin/pondra-ludo" "${WORK_DIR}/moved/share/pondra-ludo/assets")

# A copy of the built program with the assets folder the build puts beside it.
file(COPY "${BUILD_DIR}/src/app/pondra-ludo" "${BUILD_DIR}/src/app/assets" DESTINATION "${WORK_DIR}/copy")
start_game("${WORK_DIR}/copy/pondra-ludo" "${WORK_DIR}/copy/assets")

execute_process(COMMAND "${WORK_DIR}/moved/bin/pondra-server" --help RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the installed pondra-server does not start (${rc}): ${err}")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
