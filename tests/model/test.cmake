# The recording back end of the graphics core's tests stands in for the
# device the instances are built for (compiled apart: the route tests open
# their namespace to the whole unit).
target_sources(test_model PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/grcore/ddirecorder.cpp)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/grcore/ddirecorder.cpp TARGET_DIRECTORY test_model
                            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
