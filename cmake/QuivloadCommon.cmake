# Shared build settings.

set(QUIVLOAD_WARNINGS -Wall -Wextra -Wpedantic -Wshadow)

# The module's own code (converter, qvr_io, matlab_io) is written for its hardest
# target: no C++ runtime, so no exceptions and no RTTI. Unwind tables stay, so that
# a host that ends a call by throwing can unwind through the module's frames.
set(QUIVLOAD_MODULE_FLAGS -fno-exceptions -fno-rtti -funwind-tables)

function(quivload_warnings target)
  target_compile_options(${target} PRIVATE ${QUIVLOAD_WARNINGS})
endfunction()

# Release code as the sources see it: V05-05 -> 505, V05-04 -> 504.
function(quivload_release_code release out_var)
  if(release STREQUAL "V05-05")
    set(${out_var} 505 PARENT_SCOPE)
  elseif(release STREQUAL "V05-04")
    set(${out_var} 504 PARENT_SCOPE)
  else()
    message(FATAL_ERROR "Unknown release '${release}' (use V05-05 or V05-04)")
  endif()
endfunction()

# Package version of a release, from its code: V05-05 (505) -> 5.5.0. The
# Octave package and every other versioned deliverable take it from here.
function(quivload_release_version release out_var)
  quivload_release_code(${release} code)
  math(EXPR major "${code} / 100")
  math(EXPR minor "${code} % 100")
  set(${out_var} "${major}.${minor}.0" PARENT_SCOPE)
endfunction()

# The help file quivload.m of a release, written to OUTPUT: the module's help
# screen as Octave and MATLAB show it for "help quivload", with that release's
# label and wording (V05-04 writes "inthe").
function(quivload_help_file release output)
  set(QUIVLOAD_RELEASE_LABEL ${release})
  if(release STREQUAL "V05-04")
    set(QUIVLOAD_HELP_IN_THE "inthe")
  else()
    set(QUIVLOAD_HELP_IN_THE "in the")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/octave/quivload.m.in ${output} @ONLY)
endfunction()
