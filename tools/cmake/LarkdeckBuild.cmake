# Project-wide build helpers.

# Every binary shares one copy of MinGW's C++ runtime, because standard-library objects
# (the logger's streams, say) cross DLL boundaries. The runtime DLLs are copied beside the
# binaries, so the output folder runs as it is on Windows.
# The compiler is asked once where they are; each output folder then gets its own copies.
# 32-bit GCC unwinds with DWARF tables (libgcc_s_dw2), 64-bit with Windows' own (libgcc_s_seh).
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(libgcc libgcc_s_dw2-1.dll)
else()
    set(libgcc libgcc_s_seh-1.dll)
endif()
set(LARKDECK_RUNTIME_DLLS)
foreach(dll libstdc++-6.dll ${libgcc} libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT EXISTS "${path}" OR NOT IS_ABSOLUTE "${path}")
        message(FATAL_ERROR "MinGW runtime ${dll} not found")
    endif()
    list(APPEND LARKDECK_RUNTIME_DLLS "${path}")
endforeach()

function(larkdeck_copy_runtime target_dir)
    file(COPY ${LARKDECK_RUNTIME_DLLS} DESTINATION "${target_dir}")
endfunction()

# larkdeck_test(NAME SOURCES ... [LIBS ...] [DIR subfolder] [LABELS ...])
# One test binary, one ctest test, run under Wine from its output folder. DIR puts the binary
# in a folder of its own (with the runtime DLLs and the tree's DLLs it links), for tests that
# must control which DLLs sit beside the program.
function(larkdeck_test name)
    cmake_parse_arguments(T "" "DIR" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
    set(out ${LARKDECK_BIN_DIR})
    if(T_DIR)
        set(out ${LARKDECK_BIN_DIR}/${T_DIR})
        larkdeck_copy_runtime(${out})
        set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${out})
        # The tree's DLLs that it links are built into the main output folder; copies go here.
        add_custom_command(TARGET ${name} POST_BUILD
            COMMAND ${CMAKE_COMMAND} -E copy -t $<TARGET_FILE_DIR:${name}> $<TARGET_RUNTIME_DLLS:${name}>
            COMMAND_EXPAND_LISTS)
    endif()
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${out})
    if(T_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
    endif()
endfunction()

# larkdeck_benchmark(NAME SOURCES ... [LIBS ...])
# A program that measures and prints figures; it asserts nothing about speed. `make bench`
# runs every benchmark; `make test` leaves them out.
function(larkdeck_benchmark name)
    cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${B_SOURCES})
    target_link_libraries(${name} PRIVATE ${B_LIBS})
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${LARKDECK_BIN_DIR})
    set_tests_properties(${name} PROPERTIES LABELS benchmark)
endfunction()
