# The decoder fixtures (lame-encoded signals and mpg123's PCM of them, made
# by tools/mp3fix) are read from the source tree.
target_compile_definitions(test_${dir} PRIVATE VX_SOUND_FILES="Z:${CMAKE_CURRENT_SOURCE_DIR}/${dir}/data")
# Wine's sound goes into a capture file (asound-capture.conf) that the
# output test reads back.
set_tests_properties(${dir} PROPERTIES ENVIRONMENT
    "ALSA_CONFIG_PATH=${CMAKE_CURRENT_SOURCE_DIR}/${dir}/data/asound-capture.conf;VX_SOUND_CAPTURE=${CMAKE_BINARY_DIR}/sound-capture.wav")
