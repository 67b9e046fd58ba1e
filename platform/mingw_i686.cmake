# Building 32-bit Windows code with MinGW-w64 (i686) inside the native build:
# the cross tools are called directly, each step a custom command, so that
# every flag that reaches a Windows binary is the one written here.

find_program(QUIVLOAD_MINGW_CXX i686-w64-mingw32-g++ REQUIRED)
find_program(QUIVLOAD_MINGW_WINDRES i686-w64-mingw32-windres REQUIRED)
find_program(QUIVLOAD_MINGW_DLLTOOL i686-w64-mingw32-dlltool REQUIRED)
find_program(QUIVLOAD_MINGW_OBJDUMP i686-w64-mingw32-objdump REQUIRED)
find_program(QUIVLOAD_MINGW_NM i686-w64-mingw32-nm REQUIRED)
find_program(QUIVLOAD_MINGW_STRIP i686-w64-mingw32-strip REQUIRED)

include(QuivloadMingw)

# quivload_mingw_import_library(<out_var> <def_file> <library_file>)
# An import library that imports by name what the .def file lists.
function(quivload_mingw_import_library out_var def_file library_file)
  add_custom_command(
    OUTPUT ${library_file}
    COMMAND ${QUIVLOAD_MINGW_DLLTOOL} --input-def ${def_file} --output-lib ${library_file}
    DEPENDS ${def_file}
    COMMENT "dlltool: ${library_file}"
    VERBATIM)
  set(${out_var} ${library_file} PARENT_SCOPE)
endfunction()
