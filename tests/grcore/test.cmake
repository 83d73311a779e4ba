# The recording back end is the folder's own, compiled once for every program
# that links it.
target_link_libraries(test_grcore PRIVATE vxddirecorder)
