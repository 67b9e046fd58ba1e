# Building 32-bit Windows code with MinGW-w64 (i686) inside the native build:
# the cross tools are called directly, each step a custom command, so that
# every flag that reaches a Windows binary is the one written here.

find_program(QUIVLOAD_MINGW_CXX i686-w64-mingw32-g++ REQUIRED)
find_program(QUIVLOAD_MINGW_WINDRES i686-w64-mingw32-windres REQUIRED)
find_program(QUIVLOAD_MINGW_DLLTOOL i686-w64-mingw32-dlltool REQUIRED)
find_program(QUIVLOAD_MINGW_OBJDUMP i686-w64-mingw32-objdump REQUIRED)
find_program(QUIVLOAD_MINGW_NM i686-w64-mingw32-nm REQUIRED)
find_program(QUIVLOAD_MINGW_STRIP i686-w64-mingw32-strip REQUIRED)

# quivload_mingw_objects(<out_var> <object_dir> FLAGS <flag>... SOURCES <file>...)
# Compiles each source into <object_dir>/<name>.o; header dependencies come
# from the compiler's depfile.
function(quivload_mingw_objects out_var object_dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "FLAGS;SOURCES")
  set(objects)
  set(names)
  foreach(source IN LISTS arg_SOURCES)
    get_filename_component(name ${source} NAME_WE)
    if(name IN_LIST names)
      message(FATAL_ERROR "two MinGW sources named ${name} in ${object_dir}")
    endif()
    list(APPEND names ${name})
    set(object ${object_dir}/${name}.o)
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${object_dir}
      COMMAND ${QUIVLOAD_MINGW_CXX} ${arg_FLAGS} -MD -MF ${object}.d -c ${source} -o ${object}
      DEPENDS ${source}
      DEPFILE ${object}.d
      COMMENT "MinGW i686: ${name}"
      VERBATIM COMMAND_EXPAND_LISTS)
    list(APPEND objects ${object})
  endforeach()
  set(${out_var} ${objects} PARENT_SCOPE)
endfunction()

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
