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
