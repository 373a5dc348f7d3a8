# LUMIVANE_SANITIZE: a comma-separated list handed to -fsanitize (address,undefined / thread).
# The asan and tsan presets build RelWithDebInfo with line tables only (-g1): they are all a
# sanitizer report needs to name each frame's file and line, inlined frames included, and full
# debug information made every compile of those builds about a quarter slower. They keep -O2: at
# -O1 the asan build's compiles took a third less again, but one video test (an H.264 file the same
# on any number of cores) then failed on a machine with more than two cores.
set(LUMIVANE_SANITIZE "" CACHE STRING "Sanitizers to build with")
if(LUMIVANE_SANITIZE)
  set(_lumivane_sanitizers "${LUMIVANE_SANITIZE}")
  # GCC's "undefined" leaves float-to-int conversions unchecked; every such cast here must be
  # range-tested first, so check them too.
  if(_lumivane_sanitizers MATCHES "undefined" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    string(APPEND _lumivane_sanitizers ",float-cast-overflow")
  endif()
  add_compile_options(-fsanitize=${_lumivane_sanitizers} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_lumivane_sanitizers})
endif()
