# The windows run on the controls' harness: the frame system on the recording
# back end, the frame tests' spy, and the controls' fixed-width test font.
target_sources(test_${dir} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/frame/framespy.cpp)
target_link_libraries(test_${dir} PRIVATE vxddirecorder)
target_include_directories(test_${dir} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/grcore ${CMAKE_CURRENT_SOURCE_DIR}/frame
                                               ${CMAKE_CURRENT_SOURCE_DIR}/controls)
target_compile_definitions(test_${dir} PRIVATE VX_CONTROLS_FILES="Z:${CMAKE_CURRENT_SOURCE_DIR}/controls/data")
