# Compiling for another platform inside the native build (Windows with
# MinGW-w64, the browser with emscripten): the cross
# compiler is called directly, each object a custom command, so that every
# flag that reaches a Windows object is the one its caller wrote.

# quivload_mingw_objects(<out_var> <object_dir> [COMPILER <program> LABEL <text>]
#                        FLAGS <flag>... SOURCES <file>...)
# Compiles each source into <object_dir>/<name>.o with the MinGW-w64
# compiler (i686 unless COMPILER says otherwise); header dependencies come
# from the compiler's depfile.
function(quivload_mingw_objects out_var object_dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "COMPILER;LABEL" "FLAGS;SOURCES")
  if(NOT arg_COMPILER)
    set(arg_COMPILER ${QUIVLOAD_MINGW_CXX})
    set(arg_LABEL "MinGW i686")
  endif()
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
      COMMAND ${arg_COMPILER} ${arg_FLAGS} -MD -MF ${object}.d -c ${source} -o ${object}
      DEPENDS ${source}
      DEPFILE ${object}.d
      COMMENT "${arg_LABEL}: ${name}"
      VERBATIM COMMAND_EXPAND_LISTS)
    list(APPEND objects ${object})
  endforeach()
  set(${out_var} ${objects} PARENT_SCOPE)
endfunction()
