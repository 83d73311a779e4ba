# The program itself is run by the tests.
add_dependencies(test_main Vx)
# One test holds alt, control and shift down on the shared desktop.
set_tests_properties(main PROPERTIES RUN_SERIAL TRUE)
