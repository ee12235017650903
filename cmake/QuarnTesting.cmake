# SPDX-License-Identifier: GPL-3.0-or-later
# quarn_add_test(NAME
#     [HELPER]                  build NAME as a program for tests to run: no test of its own
#     [SOURCES files...]        default: NAME.cpp
#     [COMMAND command args...] run this instead of a program built here
#     [LIBS libraries...]       linked besides Qt Test
#     [DEPENDS targets...]      built before the test program
#     [DEFINITIONS defs...]     compile definitions, such as paths of other programs
#     [WRAPPER command args...] run the test program under this command
#     [ENVIRONMENT vars...]     set for the test
#     [OWN_DISPLAY]             the test finds or makes an X server itself; without
#                               this Qt draws offscreen
#     [LABELS labels...] [TIMEOUT seconds, default 120] [RESOURCE_LOCK name])
#
# Every test and every helper program of the suite is one call of this.
function(quarn_add_test name)
    cmake_parse_arguments(ARG "HELPER;OWN_DISPLAY" "TIMEOUT;RESOURCE_LOCK"
                          "SOURCES;COMMAND;LIBS;DEPENDS;DEFINITIONS;WRAPPER;ENVIRONMENT;LABELS" ${ARGN})
    if(NOT ARG_COMMAND)
        if(NOT ARG_SOURCES)
            set(ARG_SOURCES ${name}.cpp)
        endif()
        add_executable(${name} ${ARG_SOURCES})
        target_link_libraries(${name} PRIVATE ${ARG_LIBS} quarn_warnings)
        if(NOT ARG_HELPER)
            target_link_libraries(${name} PRIVATE Qt6::Test)
        endif()
        if(ARG_DEFINITIONS)
            target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
        endif()
        if(ARG_DEPENDS)
            add_dependencies(${name} ${ARG_DEPENDS})
        endif()
        if(ARG_WRAPPER)
            set(ARG_COMMAND ${ARG_WRAPPER} $<TARGET_FILE:${name}>)
        else()
            # By its target's name, so that a cross build runs it through
            # its emulator (Wine, for Windows).
            set(ARG_COMMAND ${name})
        endif()
    endif()
    if(ARG_HELPER)
        return()
    endif()

    add_test(NAME ${name} COMMAND ${ARG_COMMAND})
    if(NOT ARG_OWN_DISPLAY)
        list(APPEND ARG_ENVIRONMENT QT_QPA_PLATFORM=offscreen)
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    if(WIN32 AND CMAKE_CROSSCOMPILING)
        # Under Wine every process start and window costs several times more.
        math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 3")
    elseif(QUARN_SANITIZE MATCHES "thread")
        # ThreadSanitizer runs the program several times slower.
        math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 2")
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    foreach(property ENVIRONMENT LABELS RESOURCE_LOCK)
        if(ARG_${property})
            set_tests_properties(${name} PROPERTIES ${property} "${ARG_${property}}")
        endif()
    endforeach()
endfunction()
