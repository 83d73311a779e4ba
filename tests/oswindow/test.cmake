# The East Asian text layout runs as a test of its own under a Japanese
# locale: Wine takes the code page and the user language from LC_ALL.
find_program(VX_LOCALEDEF localedef)
if(VX_LOCALEDEF)
    set(vx_ja ${CMAKE_BINARY_DIR}/locale/ja_JP.UTF-8)
    add_custom_command(OUTPUT ${vx_ja}/LC_CTYPE
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/locale
        COMMAND ${VX_LOCALEDEF} -i ja_JP -f UTF-8 ${vx_ja}
        VERBATIM)
    add_custom_target(vx_locale_ja DEPENDS ${vx_ja}/LC_CTYPE)
    add_dependencies(test_${dir} vx_locale_ja)
    add_test(NAME ${dir}_ja COMMAND test_${dir} --gtest_filter=OsWindowEastAsian.*
             --gtest_also_run_disabled_tests)
    set_tests_properties(${dir}_ja PROPERTIES ENVIRONMENT
        "VX_BUILD_DIR=${CMAKE_BINARY_DIR};LOCPATH=${CMAKE_BINARY_DIR}/locale;LC_ALL=ja_JP.UTF-8")
endif()
