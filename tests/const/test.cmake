# Local-time texts run as a test of their own in a fixed time zone (UTC+9,
# no daylight saving): Wine takes the zone from TZ.
add_test(NAME ${dir}_tz COMMAND test_${dir} --gtest_filter=ConstTimeLocal.* --gtest_also_run_disabled_tests)
set_tests_properties(${dir}_tz PROPERTIES ENVIRONMENT "VX_BUILD_DIR=${CMAKE_BINARY_DIR};TZ=JST-9")
