# The demo map from the content tool's library and the demo manifest.
target_link_libraries(test_${dir} PRIVATE vxcontentlib)
target_compile_definitions(test_${dir} PRIVATE VX_SOURCE_DIR="Z:${CMAKE_SOURCE_DIR}")
target_include_directories(test_${dir} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/map)
