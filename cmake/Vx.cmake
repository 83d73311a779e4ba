# One static library per layer, made from every source below its folders.
# Test sources (tests/) and host-only code never land in a layer.
function(vx_layer name)
    set(dirs ${ARGN})
    set(srcs)
    foreach(d ${dirs})
        file(GLOB_RECURSE s CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.c)
        list(APPEND srcs ${s})
    endforeach()
    list(FILTER srcs EXCLUDE REGEX "/host/")
    add_library(${name} STATIC ${srcs})
endfunction()

# Links a layer whole, so self-registering objects are not dropped by the linker.
function(vx_link_whole target)
    foreach(lib ${ARGN})
        target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
    endforeach()
endfunction()
