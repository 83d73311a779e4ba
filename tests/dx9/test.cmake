# Golden images of the back end's pixel tests (make golden rewrites them).
target_compile_definitions(test_${dir} PRIVATE VX_GOLDEN_DIR="Z:${CMAKE_SOURCE_DIR}/tests/golden")
# The core's recording back end, for traces recorded without Direct3D.
target_link_libraries(test_${dir} PRIVATE vxddirecorder)
