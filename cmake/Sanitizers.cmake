# LUMIVANE_SANITIZE: a comma-separated list handed to -fsanitize (address,undefined / thread).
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
