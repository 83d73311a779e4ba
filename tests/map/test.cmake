# The recording back end of the graphics core's tests stands in for the
# device the environment draws with.
target_link_libraries(test_map PRIVATE vxddirecorder)
# Our own outside path library: the DLL lies beside the test program, where
# the binding looks for it, and its planner is also linked in for the tests
# that compare it with brute-force references.
add_dependencies(test_map PathEngine)
target_sources(test_map PRIVATE ${CMAKE_SOURCE_DIR}/pathlib/pathlib.cpp ${CMAKE_SOURCE_DIR}/pathlib/pathlibroot.cpp)
set_source_files_properties(${CMAKE_SOURCE_DIR}/pathlib/pathlib.cpp ${CMAKE_SOURCE_DIR}/pathlib/pathlibroot.cpp
                            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# Maps written by the content tool's map writer, and the demo manifest.
target_link_libraries(test_map PRIVATE vxcontentlib)
target_compile_definitions(test_map PRIVATE VX_SOURCE_DIR="Z:${CMAKE_SOURCE_DIR}")
