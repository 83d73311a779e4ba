# The controls run on the frame system started on the recording back end of
# the graphics core's tests, with the frame tests' message spy as parents.
target_sources(test_${dir} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/frame/framespy.cpp)
target_link_libraries(test_${dir} PRIVATE vxddirecorder)
target_include_directories(test_${dir} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/grcore ${CMAKE_CURRENT_SOURCE_DIR}/frame)
# The test font (written by tools/fonttool boxes) is read from the source tree.
target_compile_definitions(test_${dir} PRIVATE VX_CONTROLS_FILES="Z:${CMAKE_CURRENT_SOURCE_DIR}/${dir}/data")
find_program(VX_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(VX_SYSTEM_PYTHON)
    add_test(NAME ${dir}_fonttool
             COMMAND ${VX_SYSTEM_PYTHON} ${CMAKE_SOURCE_DIR}/tools/fonttool/fonttool.py boxes --check --cell-height 14
                     --width 8 --letter-width 6 --first 0x21 --term 0x7F
                     --out ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/data/ctl_ascii.rng)
endif()
# One edit-box test goes through the system clipboard, as the OS layer's does.
set_tests_properties(${dir} PROPERTIES RESOURCE_LOCK clipboard)
