# The decoder benchmark reads a test fixture from the source tree.
target_compile_definitions(bench_${name} PRIVATE VX_SOUND_FILES="Z:${CMAKE_SOURCE_DIR}/tests/sound/data")
