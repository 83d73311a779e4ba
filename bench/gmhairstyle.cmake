# The demo forms, built by the content tool's library from the demo manifest.
target_link_libraries(bench_gmhairstyle PRIVATE vxcontentlib)
target_compile_definitions(bench_gmhairstyle PRIVATE VX_SOURCE_DIR="Z:${CMAKE_SOURCE_DIR}")
