# The fuzz targets, shared by the libFuzzer build (fuzz/CMakeLists.txt) and
# the plain replay drivers of the regression corpus (tests/fuzz_regression).
#   call_v05_05, call_v05_04  the whole call through the stand-in host
#   read_details              the header reader on bytes in memory
#   indexed                   the indexed reader: the index, then windows of channels and realisations
#   loadmat                   the MAT level-4 reader
#   qvr2mat                   a whole run of the converter program, outputs in memory
set(QUIVLOAD_FUZZ_TARGETS call_v05_05 call_v05_04 read_details indexed loadmat qvr2mat)
set(QUIVLOAD_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})

# The fuzz build adds the project's folders itself; the program's library
# comes with them here.
if(NOT TARGET qvr2mat_core)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/../qvr2mat ${CMAKE_BINARY_DIR}/qvr2mat)
endif()

# Adds target's sources and libraries to the executable exe.
function(quivload_fuzz_target_setup exe target)
  if(target MATCHES "^call_(v05_0[45])$")
    target_sources(${exe} PRIVATE ${QUIVLOAD_FUZZ_DIR}/fuzz_call.cpp)
    target_link_libraries(${exe} PRIVATE quivload_standin_${CMAKE_MATCH_1})
  elseif(target STREQUAL "read_details")
    target_sources(${exe} PRIVATE ${QUIVLOAD_FUZZ_DIR}/fuzz_read_details.cpp)
    target_link_libraries(${exe} PRIVATE qvr_io)
  elseif(target STREQUAL "indexed")
    target_sources(${exe} PRIVATE ${QUIVLOAD_FUZZ_DIR}/fuzz_indexed.cpp)
    target_link_libraries(${exe} PRIVATE qvr_reader)
  elseif(target STREQUAL "qvr2mat")
    target_sources(${exe} PRIVATE ${QUIVLOAD_FUZZ_DIR}/fuzz_qvr2mat.cpp)
    target_link_libraries(${exe} PRIVATE qvr2mat_core)
  elseif(target STREQUAL "loadmat")
    target_sources(${exe} PRIVATE ${QUIVLOAD_FUZZ_DIR}/fuzz_loadmat.cpp)
    target_link_libraries(${exe} PRIVATE matlab_io)
  else()
    message(FATAL_ERROR "unknown fuzz target ${target}")
  endif()
  target_include_directories(${exe} PRIVATE ${QUIVLOAD_FUZZ_DIR})
  quivload_warnings(${exe})
endfunction()
