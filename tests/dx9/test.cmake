# Golden images of the back end's pixel tests (make golden rewrites them).
target_compile_definitions(test_${dir} PRIVATE VX_GOLDEN_DIR="Z:${CMAKE_SOURCE_DIR}/tests/golden")
# The core's recording back end, for traces recorded without Direct3D.
target_sources(test_${dir} PRIVATE ${CMAKE_SOURCE_DIR}/tests/grcore/ddirecorder.cpp)
set_source_files_properties(${CMAKE_SOURCE_DIR}/tests/grcore/ddirecorder.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
target_include_directories(test_${dir} PRIVATE ${CMAKE_SOURCE_DIR}/tests/grcore)
