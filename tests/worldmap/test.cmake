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
# The frontier tracer's lines against scikit-image's marching squares on the
# same sampled fields (written by the test program), with Debian's Python.
find_program(VX_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(VX_SYSTEM_PYTHON)
    set_tests_properties(${dir} PROPERTIES FIXTURES_SETUP worldmap_frontier)
    add_test(NAME ${dir}_frontier_contours
             COMMAND ${VX_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/frontier_contours.py
                     ${CMAKE_BINARY_DIR}/frontier)
    set_tests_properties(${dir}_frontier_contours PROPERTIES FIXTURES_REQUIRED worldmap_frontier)
endif()
