# Stricter warnings where the pixel arithmetic lives: every implicit narrowing, sign change or
# float-to-double promotion is a place where a value may silently differ from the rule it follows.
#   lumivane_strict_warnings(<target> ...)
# LUMIVANE_WERROR makes every warning of the build an error: the option, or the environment
# variable of that name, which scripts/run-tests.sh (CI) sets for every build it configures,
# the Windows cross build and the fuzz build included.
option(LUMIVANE_WERROR "Treat warnings as errors" OFF)
if(LUMIVANE_WERROR OR "$ENV{LUMIVANE_WERROR}")
  add_compile_options(-Werror)
endif()

set(LUMIVANE_STRICT_WARNINGS
    -Wconversion -Wsign-conversion -Wdouble-promotion -Wshadow -Wold-style-cast -Wpedantic)

function(lumivane_strict_warnings)
  foreach(target ${ARGN})
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${LUMIVANE_STRICT_WARNINGS}>)
  endforeach()
endfunction()
