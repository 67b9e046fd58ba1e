# The tests' encoder of QVR files, written from the file layout alone. The
# sample maker in tools/ is built on it too, in builds without the tests, so
# the target is made by whichever comes first.
if(NOT TARGET qvr_test_support)
  add_library(qvr_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/qvr_fixture.cpp)
  target_include_directories(qvr_test_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  quivload_warnings(qvr_test_support)
endif()
