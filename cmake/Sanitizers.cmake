# LUMIVANE_SANITIZE: a comma-separated list handed to -fsanitize (address,undefined / thread).
# The asan and tsan presets build RelWithDebInfo with line tables only (-g1): they are all a
# sanitizer report needs to name each frame's file and line, inlined frames included, and full
# debug information made every compile of those builds about a quarter slower. The asan preset
# optimises at -O1, which takes a third less compile time again and is what AddressSanitizer is
# meant to run at; tsan keeps -O2 (not yet measured at -O1). A failure of the H.264 core-count
# test seen once at -O1 came from a stale build whose libraries predated the encoder's fixed
# thread count; a clean -O1 build passes it.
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
