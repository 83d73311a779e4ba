# The recording back end of the graphics core's tests stands in for the
# device the debug display's model is built for.
target_sources(test_path PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/grcore/ddirecorder.cpp)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/grcore/ddirecorder.cpp TARGET_DIRECTORY test_path
                            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
