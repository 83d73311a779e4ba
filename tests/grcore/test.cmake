# The recording back end is the folder's own, compiled once for every program
# that links it.
target_link_libraries(test_grcore PRIVATE vxddirecorder)

# The textures' queued changes again under Wine's heap checks: a record that
# outlives a texture it names crashes here instead of reading freed memory.
add_test(NAME ${dir}_heapcheck COMMAND test_${dir} --gtest_filter=GrTexTest.*)
set_tests_properties(${dir}_heapcheck PROPERTIES ENVIRONMENT "VX_BUILD_DIR=${CMAKE_BINARY_DIR};VX_WINEDEBUG=warn+heap")
