# The game-module tests build on the agent tests' stand-ins.
target_sources(test_game PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../agent/agentharness.cpp)
target_include_directories(test_game PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../agent ${CMAKE_CURRENT_LIST_DIR}/harness)
# Composites draw their models on the recording back end of the graphics
# core's tests (compiled apart from the folder's single unit).
target_link_libraries(test_game PRIVATE vxddirecorder)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/game/probe/mdlprobe.cpp TARGET_DIRECTORY test_game
                            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# The manifest downloads end to end against the file client's Python peer.
target_sources(test_game PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/filecli/fcpeer.cpp)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/filecli/fcpeer.cpp TARGET_DIRECTORY test_game
                            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
target_include_directories(test_game PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/filecli)
target_compile_definitions(test_game PRIVATE VX_FILECLI_PEER="${CMAKE_CURRENT_SOURCE_DIR}/filecli/fcpeer.py")
# The composed character of the pictures and windows (compiled apart from
# the folder's single unit, as in the programs that add it).
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/game/harness/cpsbody.cpp TARGET_DIRECTORY test_game
                            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
