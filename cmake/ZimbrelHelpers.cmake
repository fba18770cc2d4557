# Shared CMake helpers.

# zimbrel_add_library(NAME Alias DIR dir [LIBS ...])
# One static library per source folder; sources are picked up from the folder
# and its sub-folders so parallel work on separate sub-folders needs no edits here.
function(zimbrel_add_library target alias)
    cmake_parse_arguments(ARG "" "" "PUBLIC_LIBS;PRIVATE_LIBS;EXCLUDE" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/*.h
        ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    foreach(pattern IN LISTS ARG_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "${pattern}")
    endforeach()
    add_library(${target} STATIC ${sources})
    add_library(${alias} ALIAS ${target})
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# zimbrel_add_test(NAME SOURCES ... LIBS ... [ENVIRONMENT ...] [TIMEOUT s] [ISOLATED] [XVFB]
#                  [PROCESSORS n] [RESOURCE_LOCK name ...] [RUN_SERIAL])
# A Qt Test executable registered with CTest; GUI-free by default (offscreen platform).
# ISOLATED: the test runs with its own HOME, XDG folders and TMPDIR (cmake/testenv.sh).
# XVFB: isolated and under a virtual X server of its own, for real windows and GL;
# screenshots go to ZIMBREL_SCREENSHOT_DIR/<test name>.
# What a test needs of a busy machine is told to CTest, so a parallel run schedules it fairly:
# PROCESSORS for a test that keeps several threads busy (an XVFB test counts 2 by default, for
# its software-GL server), RESOURCE_LOCK for one shared resource, RUN_SERIAL only as a last resort.
function(zimbrel_add_test name)
    cmake_parse_arguments(ARG "ISOLATED;XVFB;RUN_SERIAL" "TIMEOUT;PROCESSORS" "SOURCES;LIBS;ENVIRONMENT;LABELS;RESOURCE_LOCK" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
    set(platform "QT_QPA_PLATFORM=offscreen")
    if(ARG_XVFB)
        add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/cmake/testenv.sh --xvfb $<TARGET_FILE:${name}>)
        set(platform "")
    elseif(ARG_ISOLATED)
        add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/cmake/testenv.sh $<TARGET_FILE:${name}>)
    else()
        add_test(NAME ${name} COMMAND ${name})
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "${platform};ZIMBREL_TEST_SOURCE_DIR=${CMAKE_SOURCE_DIR};ZIMBREL_BIN_DIR=${CMAKE_BINARY_DIR}/bin;ZIMBREL_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots/${name};${ARG_ENVIRONMENT}")
    if(ARG_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
    if(NOT ARG_PROCESSORS AND ARG_XVFB)
        set(ARG_PROCESSORS 2)
    endif()
    if(ARG_PROCESSORS)
        set_tests_properties(${name} PROPERTIES PROCESSORS ${ARG_PROCESSORS})
    endif()
    if(ARG_RESOURCE_LOCK)
        set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
    endif()
    if(ARG_RUN_SERIAL)
        set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
    endif()
endfunction()

# The archive library and the archive program live in utils/ beside every program.
function(zimbrel_place_utils)
    set(utils_dir ${CMAKE_BINARY_DIR}/bin/utils)
    file(MAKE_DIRECTORY ${utils_dir})
    set(sevenzip_lib /usr/lib/p7zip/7z.so)
    set(sevenzip_exe /usr/lib/p7zip/7z)
    if(EXISTS ${sevenzip_lib})
        file(CREATE_LINK ${sevenzip_lib} ${utils_dir}/7z.so SYMBOLIC)
    else()
        message(WARNING "7-Zip library not found at ${sevenzip_lib}; archives will not open")
    endif()
    if(EXISTS ${sevenzip_exe})
        file(CREATE_LINK ${sevenzip_exe} ${utils_dir}/7zip SYMBOLIC)
    endif()
endfunction()
