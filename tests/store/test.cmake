# The store's model reads its coded texts through the game harness's coded
# tree (and the harness's agents stand-ins it needs).
target_sources(test_${dir} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/game/harness/gameharness.cpp
                                   ${CMAKE_CURRENT_SOURCE_DIR}/agent/agentharness.cpp)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/game/harness/gameharness.cpp
                            ${CMAKE_CURRENT_SOURCE_DIR}/agent/agentharness.cpp
                            TARGET_DIRECTORY test_${dir} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
target_include_directories(test_${dir} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/game/harness
                                               ${CMAKE_CURRENT_SOURCE_DIR}/agent ${CMAKE_CURRENT_SOURCE_DIR}/grcore)
target_link_libraries(test_${dir} PRIVATE vxddirecorder)
