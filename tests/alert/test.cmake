# Its screenshots are compared with the download windows' (tests/download).
set_tests_properties(${dir} PROPERTIES FIXTURES_SETUP alert_shots)
