# pondra_include_folder(target folder name): the target's public include folder holds its own
# source folder only, as `name` (#include "name/..."), so a file reaches the headers of exactly
# the libraries its library links: a match file that includes the main menu does not compile.
# The folder is a directory of links in the build tree, one per library.
function(pondra_include_folder target folder name)
  set(root "${CMAKE_BINARY_DIR}/include/${target}")
  set(link "${root}/${name}")
  get_filename_component(parent "${link}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  if(IS_SYMLINK "${link}")
    file(READ_SYMLINK "${link}" current)
  endif()
  if(NOT "${current}" STREQUAL "${folder}")
    file(REMOVE "${link}")
    file(CREATE_LINK "${folder}" "${link}" SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC "${root}")
endfunction()
