# The single-instance tests check which window the desktop brings to the
# front, and a window another program opens at that moment takes it: this
# program runs alone, never beside programs that open windows.
set_tests_properties(${dir} PROPERTIES RUN_SERIAL TRUE)
