# The recording back end of the graphics core's tests draws the geometries.
target_sources(test_grdyn PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/grcore/ddirecorder.cpp)
