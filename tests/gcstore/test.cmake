target_sources(test_gcstore PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/msg/msgtest.cpp)
