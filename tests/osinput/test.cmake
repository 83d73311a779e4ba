# Keys injected through the X server go to whichever window has the focus,
# so this program runs alone, never beside programs that open windows.
set_tests_properties(${dir} PROPERTIES RUN_SERIAL TRUE)
