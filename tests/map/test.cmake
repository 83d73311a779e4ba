# The recording back end of the graphics core's tests stands in for the
# device the environment draws with.
target_sources(test_map PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/grcore/ddirecorder.cpp)
