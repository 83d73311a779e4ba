# Checks run after the test program, with Debian's Python and Pillow: the
# DXT1 decoding against an independent decoder, and the screenshots of every
# panel (this program's and the alert's) against their golden images.
find_program(VX_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(VX_SYSTEM_PYTHON)
    set_tests_properties(${dir} PROPERTIES FIXTURES_SETUP download_shots)
    add_test(NAME ${dir}_dxt1_pillow
             COMMAND ${VX_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/dxt1_pillow.py ${CMAKE_BINARY_DIR}/dxt1)
    add_test(NAME ${dir}_screens
             COMMAND ${VX_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/compare_screens.py
                     ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/golden ${CMAKE_BINARY_DIR}/screenshots)
    set_tests_properties(${dir}_dxt1_pillow PROPERTIES FIXTURES_REQUIRED download_shots)
    set_tests_properties(${dir}_screens PROPERTIES FIXTURES_REQUIRED "download_shots;alert_shots")
endif()
# Its windows are driven by posted clicks and keys: a window of another test
# program taking the focus between a press and its release cancels the press
# (as it should), so the program runs alone.
set_tests_properties(${dir} PROPERTIES RUN_SERIAL TRUE)
