# The windows run on the controls' harness: the frame system on the recording
# back end, the frame tests' spy, and the controls' fixed-width test font.
target_sources(test_${dir} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/frame/framespy.cpp)
target_link_libraries(test_${dir} PRIVATE vxddirecorder)
target_include_directories(test_${dir} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/grcore ${CMAKE_CURRENT_SOURCE_DIR}/frame
                                               ${CMAKE_CURRENT_SOURCE_DIR}/controls)
target_compile_definitions(test_${dir} PRIVATE VX_CONTROLS_FILES="Z:${CMAKE_CURRENT_SOURCE_DIR}/controls/data")

# The harness every window test stands on: the game harness's record and
# UI-message spy (on the agent tests' stand-ins), the recording back end, and
# the fixture archive built by the content tool's library from tests/ui/data.
target_sources(test_${dir} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/game/harness/gameharness.cpp
                                   ${CMAKE_CURRENT_SOURCE_DIR}/agent/agentharness.cpp)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/game/harness/gameharness.cpp
                            ${CMAKE_CURRENT_SOURCE_DIR}/agent/agentharness.cpp
                            TARGET_DIRECTORY test_${dir} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
target_include_directories(test_${dir} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/harness
                                               ${CMAKE_CURRENT_SOURCE_DIR}/game/harness ${CMAKE_CURRENT_SOURCE_DIR}/agent)
target_link_libraries(test_${dir} PRIVATE vxcontentlib)
# The interface's art is the demo archive's, drawn from its manifest.
target_compile_definitions(test_${dir} PRIVATE VX_UI_FILES="Z:${CMAKE_CURRENT_SOURCE_DIR}/${dir}/data"
                                               VX_DEMO_MANIFEST="Z:${CMAKE_SOURCE_DIR}/content/demo/demo.vxm")

# The screenshot test leaves the JPEG it wrote, with the picture it was
# given, for the check with Debian's Pillow (the image tests' script).
find_program(VX_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(VX_SYSTEM_PYTHON)
    set_tests_properties(${dir} PROPERTIES FIXTURES_SETUP "ui_screenshot;ui_cardselect;ui_scoreband;ui_obrotation")
    add_test(NAME ${dir}_screenshot_pillow
             COMMAND ${VX_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/img/written_pillow.py ${CMAKE_BINARY_DIR}/uiscreenshot)
    set_tests_properties(${dir}_screenshot_pillow PROPERTIES FIXTURES_REQUIRED ui_screenshot)
    # The card-select control's track against an independent model of it.
    add_test(NAME ${dir}_cardselect_model
             COMMAND ${VX_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/ui/cardselect_model.py ${CMAKE_BINARY_DIR}/uicardselect)
    set_tests_properties(${dir}_cardselect_model PROPERTIES FIXTURES_REQUIRED ui_cardselect)
    # The score graph's bands against an independent model of them.
    add_test(NAME ${dir}_scoreband_model
             COMMAND ${VX_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/ui/scoreband_model.py ${CMAKE_BINARY_DIR}/scoreband)
    set_tests_properties(${dir}_scoreband_model PROPERTIES FIXTURES_REQUIRED ui_scoreband)
    # The auto-observe rotation's picks against an independent model of it.
    add_test(NAME ${dir}_obrotation_model
             COMMAND ${VX_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/ui/obrotation_model.py ${CMAKE_BINARY_DIR}/obrotation)
    set_tests_properties(${dir}_obrotation_model PROPERTIES FIXTURES_REQUIRED ui_obrotation)
endif()
# The composed character of the pictures and windows (compiled apart from
# the folder's single unit).
target_sources(test_${dir} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/game/harness/cpsbody.cpp)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/game/harness/cpsbody.cpp TARGET_DIRECTORY test_${dir}
                            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
