# The game-module tests build on the agent tests' stand-ins.
target_sources(test_game PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../agent/agentharness.cpp)
target_include_directories(test_game PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../agent ${CMAKE_CURRENT_LIST_DIR}/harness)
