# Fixtures written by tools/fonttool (random glyphs with their pixels) and
# the golden pages of the reference script are read from the source tree.
target_compile_definitions(test_${dir} PRIVATE VX_FONT_FILES="Z:${CMAKE_CURRENT_SOURCE_DIR}/${dir}/data")
# Text models are read back through the recording back end of the core's tests.
target_link_libraries(test_${dir} PRIVATE vxddirecorder)
# The committed reference pages are those the reference script writes.
find_program(VX_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(VX_SYSTEM_PYTHON)
    add_test(NAME ${dir}_reference
             COMMAND ${VX_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/hello_reference.py --check
                     ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/data)
endif()
# The built-in font and the random glyphs are what the font tool writes now.
if(VX_SYSTEM_PYTHON)
    set(fonttool ${CMAKE_SOURCE_DIR}/tools/fonttool/fonttool.py)
    add_test(NAME ${dir}_fonttool_builtin
             COMMAND ${VX_SYSTEM_PYTHON} ${fonttool} builtin --check --out ${CMAKE_SOURCE_DIR}/engine/gr/fnt/grfontbuiltin.cpp)
    add_test(NAME ${dir}_fonttool_random
             COMMAND ${VX_SYSTEM_PYTHON} ${fonttool} random --check --out ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/data/random.rng
                     --pixels ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/data/random.pix)
endif()
