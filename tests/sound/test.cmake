# The decoder fixtures (lame-encoded signals and mpg123's PCM of them, made
# by tools/mp3fix) are read from the source tree.
target_compile_definitions(test_${dir} PRIVATE VX_SOUND_FILES="Z:${CMAKE_CURRENT_SOURCE_DIR}/${dir}/data")
