# The image-file fixtures are read from the source tree; what the writers
# produce is checked afterwards with Debian's Pillow (files reopen with the
# pixels written, the JPEG within its quality bound).
target_compile_definitions(test_${dir} PRIVATE VX_IMG_FILES="Z:${CMAKE_CURRENT_SOURCE_DIR}/${dir}/files")
find_program(VX_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(VX_SYSTEM_PYTHON)
    set_tests_properties(${dir} PROPERTIES FIXTURES_SETUP img_written)
    add_test(NAME ${dir}_written_pillow
             COMMAND ${VX_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/written_pillow.py ${CMAKE_BINARY_DIR}/imgwrite)
    set_tests_properties(${dir}_written_pillow PROPERTIES FIXTURES_REQUIRED img_written)
endif()
