# Include roots that hold only the folders a target may include, so that a wrong include fails
# to compile instead of passing review by convention. A root is a folder in the build tree with
# symbolic links to the allowed source folders (or single headers), under their usual names, so
# sources keep including "host/interface/HostTypes.h" and the like.
#
#   lumivane_include_root(<name> <source path relative to the tree> ...)
# makes ${LUMIVANE_INCLUDE_ROOTS_DIR}/<name> and sets <name>_INCLUDE_ROOT to it.
set(LUMIVANE_INCLUDE_ROOTS_DIR ${PROJECT_BINARY_DIR}/include-roots)

function(lumivane_include_root name)
  set(root ${LUMIVANE_INCLUDE_ROOTS_DIR}/${name})
  file(REMOVE_RECURSE ${root})
  foreach(relative ${ARGN})
    get_filename_component(parent ${root}/${relative} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${relative} ${root}/${relative} SYMBOLIC)
  endforeach()
  set(${name}_INCLUDE_ROOT ${root} PARENT_SCOPE)
endfunction()
