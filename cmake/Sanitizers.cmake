# PONDRA_SANITIZE=address,undefined or thread builds every target of the project with those
# sanitizers. PONDRA_SANITIZER_ENV then holds what a test that opens a window runs with.
set(PONDRA_SANITIZER_ENV "")
if(NOT PONDRA_SANITIZE)
  return()
endif()
if(PONDRA_SANITIZE MATCHES "thread" AND PONDRA_SANITIZE MATCHES "address")
  message(FATAL_ERROR "PONDRA_SANITIZE: thread cannot be combined with address")
endif()

# Any report ends the program with a failure (and so fails its test); frame pointers keep the
# reported stacks readable.
add_compile_options(-fsanitize=${PONDRA_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_link_options(-fsanitize=${PONDRA_SANITIZE})
add_compile_definitions(PONDRA_SANITIZED=1)  # for the few tests a sanitizer runtime cannot take part in

if(PONDRA_SANITIZE MATCHES "address")
  # The leaks LeakSanitizer must not count: those of the system libraries a window loads.
  list(APPEND PONDRA_SANITIZER_ENV "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/sanitizers/leaks.supp:print_suppressions=0")
endif()
