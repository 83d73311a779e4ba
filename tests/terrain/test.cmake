# The recording back end stands in for the device the chunk materials are
# made and validated on.
target_sources(test_terrain PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/grcore/ddirecorder.cpp)
