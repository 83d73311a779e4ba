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
        vx_unity(${name} ${srcs})
    else()
        add_library(${name} INTERFACE)
    endif()
endfunction()

# Unity (jumbo) units for the libraries, in the build folders of `make test`
# only: each unit parses the system and project headers once for a group of
# files.  The shipped builds keep one unit per file, so a file that misses an
# include of its own still fails there.
option(VX_UNITY_LIBS "Build the product libraries as unity units" OFF)
set(VX_UNITY_SIZE 16 CACHE STRING "Most files in one unity unit of a product library")

# Groups the sources of a library into unity units.  Files that define the
# same file-local name (or where one leaves a macro another spells) never
# share a unit: tools/unity-groups.py keeps them apart, and runs again when a
# source changes, since an edit can bring a new clash.
function(vx_unity target)
    if(NOT VX_UNITY_LIBS)
        return()
    endif()
    set(dir ${CMAKE_BINARY_DIR}/unity)
    set(srcs)
    foreach(s ${ARGN})
        if(s MATCHES "\\.(cpp|c)$")
            get_filename_component(s ${s} ABSOLUTE)
            list(APPEND srcs ${s})
        endif()
    endforeach()
    list(JOIN srcs "\n" text)
    file(WRITE ${dir}/${target}.txt "${text}\n")
    execute_process(COMMAND python3 ${CMAKE_SOURCE_DIR}/tools/unity-groups.py
                            ${dir}/${target}.cmake ${VX_UNITY_SIZE} ${dir}/${target}.txt
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "could not group the sources of ${target} into unity units")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 ${srcs} ${CMAKE_SOURCE_DIR}/tools/unity-groups.py)
    include(${dir}/${target}.cmake)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    # The included files count as headers for GCC's linkage warning, which
    # the one-file-a-unit builds still give where it means something.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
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
