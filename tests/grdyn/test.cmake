# The recording back end of the graphics core's tests draws the geometries.
target_link_libraries(test_grdyn PRIVATE vxddirecorder)
