# The benchmark's programs, for bench/CMakeLists.txt and for the smoke test.
# Needs the project's targets (quivload_standin_v05_05) to exist.
set(QUIVLOAD_BENCH_DIR ${CMAKE_CURRENT_LIST_DIR})

if(NOT TARGET bench_make_data)
  add_executable(bench_make_data ${QUIVLOAD_BENCH_DIR}/make_bench_data.cpp)
  target_link_libraries(bench_make_data PRIVATE qvr_io)
  quivload_warnings(bench_make_data)

  add_executable(bench_standin_recall ${QUIVLOAD_BENCH_DIR}/standin_recall.cpp)
  target_link_libraries(bench_standin_recall PRIVATE quivload_standin_v05_05)
  quivload_warnings(bench_standin_recall)

  add_executable(bench_conversion_threads ${QUIVLOAD_BENCH_DIR}/conversion_threads.cpp)
  target_link_libraries(bench_conversion_threads PRIVATE qvr_io)
  quivload_warnings(bench_conversion_threads)

  add_executable(bench_plain_c_recall ${QUIVLOAD_BENCH_DIR}/plain_c_recall.c)
  set_target_properties(bench_plain_c_recall PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON)
  quivload_warnings(bench_plain_c_recall)

  foreach(t bench_make_data bench_standin_recall bench_plain_c_recall bench_conversion_threads)
    set_target_properties(${t} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench-tools)
  endforeach()
endif()
