# Its screenshots are compared with the download windows' (tests/download).
set_tests_properties(${dir} PROPERTIES FIXTURES_SETUP alert_shots)
# Driven by posted clicks and keys: alone, so no other program's window takes
# the focus between a press and its release.
set_tests_properties(${dir} PROPERTIES RUN_SERIAL TRUE)
