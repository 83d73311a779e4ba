# The recording back end stands in for the device the chunk materials are
# made and validated on.
target_link_libraries(test_terrain PRIVATE vxddirecorder)
