# Archives of the content tool: its code, and fixtures read from the source
# tree (the demo manifest, the font tool's random glyphs).
target_link_libraries(test_${dir} PRIVATE vxcontentlib)
target_compile_definitions(test_${dir} PRIVATE VX_SOURCE_DIR="Z:${CMAKE_SOURCE_DIR}")
# The demo archive builds byte-identically twice and reads back.
find_program(VX_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(VX_SYSTEM_PYTHON)
    add_test(NAME ${dir}_content_demo
             COMMAND sh ${CMAKE_SOURCE_DIR}/tools/vxcontent/check-demo.sh ${CMAKE_BINARY_DIR} ${VX_SYSTEM_PYTHON})
    # Its start-up flow registers the program in the prefix: not beside the
    # install tests, which read those keys.
    set_tests_properties(${dir}_content_demo PROPERTIES RESOURCE_LOCK product-registry)
endif()
