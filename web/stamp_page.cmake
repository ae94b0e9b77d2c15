# cmake -DPAGE_DIR=... -DWORKER_TEMPLATE=... -P stamp_page.cmake, after the page's files are built:
# their version (a hash of them all) and sizes go into page-files.json, which the page reads
# for its progress bar, and into service-worker.js, whose cache is named after the version.
set(files index.html pondra-ludo.js pondra-ludo.wasm pondra-ludo.data manifest.webmanifest
  icons/icon-192.png icons/icon-512.png icons/maskable-192.png icons/maskable-512.png icons/apple-touch-icon.png)
set(hashes "")
set(sizes)
foreach(name IN LISTS files)
  file(SHA256 "${PAGE_DIR}/${name}" hash)
  file(SIZE "${PAGE_DIR}/${name}" size)
  string(APPEND hashes "${name} ${hash}\n")
  list(APPEND sizes "\"${name}\": ${size}")
endforeach()
string(SHA256 version "${hashes}")
string(SUBSTRING "${version}" 0 16 version)
string(JOIN ", " sizes ${sizes})
file(WRITE "${PAGE_DIR}/page-files.json.part" "{\"version\": \"${version}\", \"sizes\": {${sizes}}}\n")
file(SIZE "${PAGE_DIR}/page-files.json.part" listSize)
file(RENAME "${PAGE_DIR}/page-files.json.part" "${PAGE_DIR}/page-files.json")
set(PONDRA_PAGE_VERSION "${version}")
set(PONDRA_PAGE_FILES "{${sizes}, \"page-files.json\": ${listSize}}")
configure_file("${WORKER_TEMPLATE}" "${PAGE_DIR}/service-worker.js.part" @ONLY)
file(RENAME "${PAGE_DIR}/service-worker.js.part" "${PAGE_DIR}/service-worker.js")
message(STATUS "the page's version: ${version}")
