# The fill's expected buffers come from fillmodel.py, kept in data/.
target_compile_definitions(test_${dir} PRIVATE VX_COMPASS_DATA="Z:${CMAKE_CURRENT_SOURCE_DIR}/${dir}/data")
