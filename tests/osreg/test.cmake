# The clipboard round trip shares the system clipboard with the edit box's.
set_tests_properties(${dir} PROPERTIES RESOURCE_LOCK clipboard)
