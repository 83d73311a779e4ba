# The world map stands on the game harness (server messages through the
# codec into the real character, mission and guild clients) and draws on the
# graphics core's recording back end.
target_sources(test_${dir} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/game/harness/gameharness.cpp
                                   ${CMAKE_CURRENT_SOURCE_DIR}/agent/agentharness.cpp)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/game/harness/gameharness.cpp
                            ${CMAKE_CURRENT_SOURCE_DIR}/agent/agentharness.cpp
                            TARGET_DIRECTORY test_${dir} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
target_include_directories(test_${dir} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/game/harness
                                               ${CMAKE_CURRENT_SOURCE_DIR}/agent ${CMAKE_CURRENT_SOURCE_DIR}/grcore)
target_link_libraries(test_${dir} PRIVATE vxddirecorder)
