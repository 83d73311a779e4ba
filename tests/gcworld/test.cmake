target_sources(test_gcworld PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/msg/msgtest.cpp)
