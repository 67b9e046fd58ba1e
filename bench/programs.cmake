# The benchmark's programs, for bench/CMakeLists.txt and for the smoke test.
# Needs the project's targets (quivload_standin_v05_05) to exist.
set(QUIVLOAD_BENCH_DIR ${CMAKE_CURRENT_LIST_DIR})

if(NOT TARGET bench_standin_recall)
  add_executable(bench_standin_recall ${QUIVLOAD_BENCH_DIR}/standin_recall.cpp)
  target_link_libraries(bench_standin_recall PRIVATE quivload_standin_v05_05)
  quivload_warnings(bench_standin_recall)

  add_executable(bench_conversion_threads ${QUIVLOAD_BENCH_DIR}/conversion_threads.cpp)
  target_link_libraries(bench_conversion_threads PRIVATE qvr_io)
  quivload_warnings(bench_conversion_threads)

  add_executable(bench_plain_c_recall ${QUIVLOAD_BENCH_DIR}/plain_c_recall.c)
  set_target_properties(bench_plain_c_recall PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON)
  quivload_warnings(bench_plain_c_recall)

  # For the conversion to MAT files: qvr2mat against Octave.
  add_executable(bench_time_command ${QUIVLOAD_BENCH_DIR}/time_command.cpp)
  quivload_warnings(bench_time_command)
  add_executable(bench_mat_digest ${QUIVLOAD_BENCH_DIR}/mat_digest.cpp)
  target_compile_options(bench_mat_digest PRIVATE -O2)
  quivload_warnings(bench_mat_digest)

  foreach(t bench_standin_recall bench_plain_c_recall bench_conversion_threads bench_time_command
            bench_mat_digest)
    set_target_properties(${t} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench-tools)
  endforeach()

  # The data are made by the project's sample maker, beside the other
  # programs so that --tools DIR finds it.
  add_custom_target(bench_make_sample_qvr ALL
                    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:make_sample_qvr>
                            ${CMAKE_BINARY_DIR}/bench-tools/make_sample_qvr
                    COMMENT "make_sample_qvr into bench-tools")
  add_dependencies(bench_make_sample_qvr make_sample_qvr bench_standin_recall)

  # qvr2mat beside the other programs, so that --tools DIR finds it too.
  if(TARGET qvr2mat)
    add_custom_target(bench_qvr2mat ALL
                      COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:qvr2mat>
                              ${CMAKE_BINARY_DIR}/bench-tools/qvr2mat
                      COMMENT "qvr2mat into bench-tools")
    add_dependencies(bench_qvr2mat qvr2mat bench_standin_recall)
  endif()
endif()
