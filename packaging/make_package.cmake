# Makes the package tarball from a member list:
#   cmake -DPACKAGE_NAME=quivload-5.5.0 -DPACKAGE_DATE=YYYY-MM-DD -DMANIFEST=members.cmake
#         -DTAR=tar -DGZIP=gzip -DWORK_DIR=dir -DOUTPUT=file.tar.gz -P make_package.cmake
# MANIFEST sets PACKAGE_MEMBERS: member name, then the file it is made from.
# The members are copied below WORK_DIR/PACKAGE_NAME and archived in name
# order with PACKAGE_DATE as every member's time, owner and group 0 without
# names, and modes 644 and 755; gzip stores no name and no time. The tarball
# is written beside OUTPUT and renamed into place when complete.
cmake_minimum_required(VERSION 3.25)
foreach(var PACKAGE_NAME PACKAGE_DATE MANIFEST TAR GZIP WORK_DIR OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "make_package.cmake: ${var} is not set")
  endif()
endforeach()
include(${MANIFEST})

file(REMOVE_RECURSE ${WORK_DIR})
set(root ${WORK_DIR}/${PACKAGE_NAME})
list(LENGTH PACKAGE_MEMBERS count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET PACKAGE_MEMBERS ${i} member)
  list(GET PACKAGE_MEMBERS ${j} source)
  get_filename_component(dir ${root}/${member} DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  file(COPY_FILE ${source} ${root}/${member})
endforeach()

set(partial ${OUTPUT}.partial)
execute_process(
  COMMAND ${TAR} --create --format=ustar --sort=name "--mtime=${PACKAGE_DATE} 00:00:00Z"
          --owner=0 --group=0 --numeric-owner --mode=u=rwX,go=rX
          --directory=${WORK_DIR} ${PACKAGE_NAME}
  COMMAND ${GZIP} --no-name --best
  OUTPUT_FILE ${partial}
  RESULTS_VARIABLE results)
if(NOT results MATCHES "^0;0$")
  file(REMOVE ${partial})
  message(FATAL_ERROR "make_package.cmake: tar and gzip ended with ${results}")
endif()
file(RENAME ${partial} ${OUTPUT})
