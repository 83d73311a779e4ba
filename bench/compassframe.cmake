# The demo map, built by the content tool's library from the demo manifest.
target_link_libraries(bench_compassframe PRIVATE vxcontentlib)
target_compile_definitions(bench_compassframe PRIVATE VX_SOURCE_DIR="Z:${CMAKE_SOURCE_DIR}")
