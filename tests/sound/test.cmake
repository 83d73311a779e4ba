# The decoder fixtures (lame-encoded signals and mpg123's PCM of them, made
# by tools/mp3fix) are read from the source tree.
target_compile_definitions(test_${dir} PRIVATE VX_SOUND_FILES="Z:${CMAKE_CURRENT_SOURCE_DIR}/${dir}/data")
# Wine's sound goes into a capture file (asound-capture.conf) that the
# output test reads back.
set_tests_properties(${dir} PROPERTIES ENVIRONMENT
    "ALSA_CONFIG_PATH=${CMAKE_CURRENT_SOURCE_DIR}/${dir}/data/asound-capture.conf;VX_SOUND_CAPTURE=${CMAKE_BINARY_DIR}/sound-capture.wav")
# The scenes the mixer test renders (and what Wine's sound card received) are
# left in <build>/sound-scenes and measured again with numpy afterwards.
find_program(VX_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(VX_SYSTEM_PYTHON)
    set_tests_properties(${dir} PROPERTIES FIXTURES_SETUP sound_scenes)
    add_test(NAME ${dir}_capture_numpy
             COMMAND ${VX_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/check-capture.py ${CMAKE_BINARY_DIR}/sound-scenes)
    set_tests_properties(${dir}_capture_numpy PROPERTIES FIXTURES_REQUIRED sound_scenes)
endif()
# The adaptive-music tests bind the project's own library, built beside the program.
add_dependencies(test_${dir} as_Vexholm as_Vexholm_nolog as_Vexholm_hostile)
