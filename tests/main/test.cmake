# The program itself is run by the tests.
add_dependencies(test_main Vx)
# One test holds alt, control and shift down on the shared desktop.
set_tests_properties(main PROPERTIES RUN_SERIAL TRUE)

# The start-up flow against the file peer: its driver, and the stand-in new
# program the peer names.
add_executable(vxmarker ${CMAKE_CURRENT_SOURCE_DIR}/main/vxmarker.c)
add_dependencies(test_main vxmarker)
target_sources(test_main PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/filecli/fcpeer.cpp)
target_include_directories(test_main PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/filecli)
target_compile_definitions(test_main PRIVATE VX_FILECLI_PEER="${CMAKE_CURRENT_SOURCE_DIR}/filecli/fcpeer.py")

# Models drawn on the recording back end, for the start-up's model sounds.
target_link_libraries(test_main PRIVATE vxddirecorder)
target_compile_definitions(test_main PRIVATE VX_SOUND_FILES="Z:${CMAKE_CURRENT_SOURCE_DIR}/sound/data")
