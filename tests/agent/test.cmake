# The agent view draws its models on the recording back end of the graphics
# core's tests (compiled apart from the folder's single unit).
target_sources(test_agent PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/grcore/ddirecorder.cpp)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/grcore/ddirecorder.cpp TARGET_DIRECTORY test_agent
                            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
