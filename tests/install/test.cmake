target_link_libraries(test_install PRIVATE shlwapi)
# The product's registry keys of the build's Wine prefix are the program's
# own: the demo check's start-up flow registers the program too, so the two
# never run side by side (test_main runs alone anyway).
set_tests_properties(${dir} PROPERTIES RESOURCE_LOCK product-registry)
