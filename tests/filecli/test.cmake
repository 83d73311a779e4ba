# The file peer script lives beside the tests.
target_compile_definitions(test_filecli PRIVATE VX_FILECLI_PEER="${CMAKE_SOURCE_DIR}/tests/filecli/fcpeer.py")
