# LUMIVANE_SANITIZE: a comma-separated list handed to -fsanitize (address,undefined / thread).
# The asan and tsan presets build RelWithDebInfo with line tables only (-g1): they are all a
# sanitizer report needs to name each frame's file and line, inlined frames included, and full
# debug information made every compile of those builds about a quarter slower. Both optimise at
# -O1, which takes a fifth to a third less compile time again and is a level both sanitizers are
# documented for. A failure of the H.264 core-count test seen once at -O1 came from a stale build whose
# libraries predated the encoder's fixed thread count; a clean -O1 build passes it. At -O1 the
# code makes more memory accesses, and the thread sanitizer's default access history no longer
# reached back to a read by one of OpenImageIO's pool threads: its report came without that
# thread's stack, which the OpenImageIO suppression needs to match. The tsan test preset therefore
# keeps the largest history (history_size=7).
#
# Both presets, and the scalar one, also build as unity builds (a few source files compiled as
# one unit): the library and test headers are then parsed once a batch instead of once a file,
# which took two fifths off the asan build's CPU time. The release build (apart from its test
# programs, tests/CMakeLists.txt), the Windows build that makes the module and the fuzz build keep
# one unit per file, so a file that misses an include of its own still fails to build there.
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
