# Fixtures written by tools/fonttool (random glyphs with their pixels) and
# the golden pages of the reference script are read from the source tree.
target_compile_definitions(test_${dir} PRIVATE VX_FONT_FILES="Z:${CMAKE_CURRENT_SOURCE_DIR}/${dir}/data")
