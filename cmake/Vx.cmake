# One static library per layer, made from every source below its folders.
# Test sources (tests/) and host-only code never land in a layer.  A layer
# with no sources yet is an empty interface library.  Layers, bottom first:
# base <- engine <- net <- game (the vx folder); tools/check-layers keeps
# includes pointing downward.
function(vx_layer name)
    cmake_parse_arguments(L "" "" "EXCLUDE" ${ARGN})
    set(srcs)
    foreach(d ${L_UNPARSED_ARGUMENTS})
        file(GLOB_RECURSE s CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.c)
        list(APPEND srcs ${s})
    endforeach()
    list(FILTER srcs EXCLUDE REGEX "/host/")
    foreach(x ${L_EXCLUDE})
        list(FILTER srcs EXCLUDE REGEX "/${x}$")
    endforeach()
    if(srcs)
        add_library(${name} STATIC ${srcs})
        set_property(GLOBAL APPEND PROPERTY VX_LAYER_LIBS ${name})
    else()
        add_library(${name} INTERFACE)
    endif()
endfunction()

# Links libraries whole, so self-registering objects are not dropped by the linker.
function(vx_link_whole target)
    foreach(lib ${ARGN})
        target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
    endforeach()
endfunction()

# Links every layer that has sources, whole (tests, benchmarks, the client).
function(vx_link_layers target)
    get_property(libs GLOBAL PROPERTY VX_LAYER_LIBS)
    vx_link_whole(${target} ${libs})
endfunction()
