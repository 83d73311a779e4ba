# The fixed-width test font (written by tools/fonttool boxes) is read from
# the source tree; the decoding tests write string files with the text
# tests' writer.
target_compile_definitions(test_${dir} PRIVATE VX_FRAME_FILES="Z:${CMAKE_CURRENT_SOURCE_DIR}/${dir}/data")
target_include_directories(test_${dir} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/text)
# The committed test font is what the font tool writes now.
find_program(VX_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(VX_SYSTEM_PYTHON)
    set(fonttool ${CMAKE_SOURCE_DIR}/tools/fonttool/fonttool.py)
    foreach(range "ascii;0x21;0x7F" "cjkpunct;0x3000;0x3020" "ideo;0x4E00;0x4E20")
        list(GET range 0 name)
        list(GET range 1 first)
        list(GET range 2 term)
        add_test(NAME ${dir}_fonttool_${name}
                 COMMAND ${VX_SYSTEM_PYTHON} ${fonttool} boxes --check --cell-height 20 --width 5 --letter-width 4
                         --first ${first} --term ${term} --out ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/data/fixed_${name}.rng)
    endforeach()
endif()

# Content, the render cache and the cursor's pictures are read back through
# the recording back end of the graphics core's tests.
target_link_libraries(test_${dir} PRIVATE vxddirecorder)

# The content tool's layout preview is held against the frame system's
# placement of the demo forms (read from the source tree).
target_link_libraries(test_${dir} PRIVATE vxcontentlib)
target_compile_definitions(test_${dir} PRIVATE VX_SOURCE_DIR="Z:${CMAKE_SOURCE_DIR}")
