# Golden images of the back end's pixel tests (make golden rewrites them).
target_compile_definitions(test_${dir} PRIVATE VX_GOLDEN_DIR="Z:${CMAKE_SOURCE_DIR}/tests/golden")
# The core's recording back end, for traces recorded without Direct3D.
target_link_libraries(test_${dir} PRIVATE vxddirecorder)
# The interface's skins drawn from the UI tests' fixture art (built by the
# content tool's library) with the controls' test font.
target_link_libraries(test_${dir} PRIVATE vxcontentlib)
target_compile_definitions(test_${dir} PRIVATE VX_UI_FILES="Z:${CMAKE_CURRENT_SOURCE_DIR}/ui/data"
                                               VX_CONTROLS_FILES="Z:${CMAKE_CURRENT_SOURCE_DIR}/controls/data"
                                               VX_DEMO_MANIFEST="Z:${CMAKE_SOURCE_DIR}/content/demo/demo.vxm"
                                               VX_DX9_FILES="Z:${CMAKE_CURRENT_SOURCE_DIR}/dx9/data")
# The composed character of the pictures and windows (compiled apart from
# the folder's single unit).
target_sources(test_${dir} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/game/harness/cpsbody.cpp)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/game/harness/cpsbody.cpp TARGET_DIRECTORY test_${dir}
                            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# The world map's pictures stand on the game harness (server messages
# through the codec into the real character and mission clients).
target_sources(test_${dir} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/game/harness/gameharness.cpp
                                   ${CMAKE_CURRENT_SOURCE_DIR}/agent/agentharness.cpp)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/game/harness/gameharness.cpp
                            ${CMAKE_CURRENT_SOURCE_DIR}/agent/agentharness.cpp
                            TARGET_DIRECTORY test_${dir} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
target_include_directories(test_${dir} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/game/harness
                                               ${CMAKE_CURRENT_SOURCE_DIR}/agent)
