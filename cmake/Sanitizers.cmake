# LUMIVANE_SANITIZE: a comma-separated list handed to -fsanitize (address,undefined / thread).
set(LUMIVANE_SANITIZE "" CACHE STRING "Sanitizers to build with")
if(LUMIVANE_SANITIZE)
  add_compile_options(-fsanitize=${LUMIVANE_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${LUMIVANE_SANITIZE})
endif()
