# The recording back end of the graphics core's tests stands in for the
# device the instances are built for (compiled apart: the route tests open
# their namespace to the whole unit).
target_link_libraries(test_model PRIVATE vxddirecorder)
# The content tool's models, loaded as the program loads them.
target_link_libraries(test_model PRIVATE vxcontentlib)
