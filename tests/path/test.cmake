# The recording back end of the graphics core's tests stands in for the
# device the debug display's model is built for.
target_link_libraries(test_path PRIVATE vxddirecorder)
