# The tests' encoder of QVR files, written from the file layout alone, and
# the reader of the format-edge table. The sample maker in tools/ is built on
# it too, in builds without the tests, so the target is made by whichever
# comes first.
if(NOT TARGET qvr_test_support)
  add_library(qvr_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/qvr_fixture.cpp
                                      ${CMAKE_CURRENT_LIST_DIR}/format_edges.cpp)
  target_include_directories(qvr_test_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_compile_definitions(qvr_test_support
                             PRIVATE QVR_FORMAT_EDGES_FILE="${CMAKE_CURRENT_LIST_DIR}/format_edges.txt")
  quivload_warnings(qvr_test_support)
endif()
