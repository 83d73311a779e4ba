# The agent view draws its models on the recording back end of the graphics
# core's tests (compiled apart from the folder's single unit).
target_link_libraries(test_agent PRIVATE vxddirecorder)
