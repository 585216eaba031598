# Parsing Qt's headers is most of the compile time of every unit in this
# tree. With clang, one precompiled header of the Qt modules we use serves
# every C++ target: clang loads from it only what a unit looks up, and
# accepts a unit whose command line defines more macros (a test's
# QT_TESTCASE_SOURCEDIR, a module's QT_*_LIB) as long as none has another
# value. Flags that change the language (sanitizers, optimisation, PIC)
# must match, so targets that build with other flags opt out with
# DISABLE_PRECOMPILE_HEADERS. QtTest stays out: its headers depend on which
# Qt modules the unit's target links.
#
# gcc's precompiled headers are read whole whatever a unit needs, which
# saves little for a header this size, so gcc builds go without.
option(TARRIO_PCH "Precompile Qt's headers once for every target (clang only)" ON)

set(_tarrio_pch_enabled OFF)
if(TARRIO_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(_tarrio_pch_enabled ON)
    # Threads are a language option the header must share with every unit;
    # GLib's flags bring -pthread to some targets, so every unit gets it
    # (Qt needs threads anyway).
    target_compile_options(tarrio_options INTERFACE -pthread)
    set(_source ${CMAKE_BINARY_DIR}/tarrio_pch.cpp)
    if(NOT EXISTS ${_source})
        file(WRITE ${_source} "// The precompiled Qt headers are made with this unit.\n")
    endif()
    add_library(tarrio_pch STATIC ${_source})
    # Only the shared options' macros go in: clang makes the header's own
    # macros visible to every unit that uses it, so Qt's QT_*_LIB (which
    # QtTest reads) come from each target's own command line. Qt's headers
    # are found through their include directories alone.
    target_link_libraries(tarrio_pch PRIVATE tarrio_options)
    foreach(_module Core Gui Widgets Network DBus Concurrent)
        target_include_directories(tarrio_pch SYSTEM PRIVATE
            $<TARGET_PROPERTY:Qt6::${_module},INTERFACE_INCLUDE_DIRECTORIES>)
    endforeach()
    set_target_properties(tarrio_pch PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_precompile_headers(tarrio_pch PRIVATE
        <QtCore/QtCore> <QtGui/QtGui> <QtWidgets/QtWidgets>
        <QtNetwork/QtNetwork> <QtDBus/QtDBus> <QtConcurrent/QtConcurrent>)
    # Without the timestamp in the header, ccache can reuse units built
    # against it (with CCACHE_SLOPPINESS=pch_defines,time_macros).
    target_compile_options(tarrio_pch PRIVATE
        $<$<COMPILE_LANGUAGE:CXX>:SHELL:-Xclang -fno-pch-timestamp>)
endif()

# tarrio_share_pch(): every C++ target under this directory that uses the
# tree's shared compile options reuses the precompiled header, except the
# program's own (src/): the header declares all of Qt to every unit, so a
# missing #include would go unnoticed in the test build and break the
# release build, which has no header to lean on. The program's units are
# about a third of the tree.
function(tarrio_share_pch)
    if(NOT _tarrio_pch_enabled)
        return()
    endif()
    _tarrio_share_pch_in(${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

function(_tarrio_share_pch_in dir)
    if(dir STREQUAL "${PROJECT_SOURCE_DIR}/src" OR dir MATCHES "^${PROJECT_SOURCE_DIR}/src/")
        return()
    endif()
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|SHARED_LIBRARY|EXECUTABLE)$"
                OR target STREQUAL "tarrio_pch")
            continue()
        endif()
        get_target_property(disabled ${target} DISABLE_PRECOMPILE_HEADERS)
        _tarrio_uses_options(${target} uses)
        if(NOT uses OR disabled)
            continue()
        endif()
        target_precompile_headers(${target} REUSE_FROM tarrio_pch)
        # The header is C++; a target's C files (protocol tables) go without.
        get_target_property(sources ${target} SOURCES)
        list(FILTER sources INCLUDE REGEX "\\.c$")
        if(sources)
            set_source_files_properties(${sources} TARGET_DIRECTORY ${target}
                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        _tarrio_share_pch_in(${subdir})
    endforeach()
endfunction()

# Whether a target builds with tarrio_options, directly or through the
# libraries it links.
function(_tarrio_uses_options target out)
    set(seen "")
    set(queue ${target})
    while(queue)
        list(POP_FRONT queue t)
        if(t STREQUAL "tarrio_options")
            set(${out} ON PARENT_SCOPE)
            return()
        endif()
        if(t IN_LIST seen OR NOT TARGET ${t})
            continue()
        endif()
        list(APPEND seen ${t})
        get_target_property(imported ${t} IMPORTED)
        if(imported)
            continue()
        endif()
        get_target_property(type ${t} TYPE)
        set(links "")
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(links ${t} LINK_LIBRARIES)
        endif()
        get_target_property(interface ${t} INTERFACE_LINK_LIBRARIES)
        foreach(l IN LISTS links interface)
            if(l AND NOT l MATCHES "-NOTFOUND$")
                string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" l "${l}")
                list(APPEND queue ${l})
            endif()
        endforeach()
    endwhile()
    set(${out} OFF PARENT_SCOPE)
endfunction()
