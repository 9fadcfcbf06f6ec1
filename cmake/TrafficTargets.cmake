# Warnings for every target of the project.
function(traffic_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Woverloaded-virtual
                                             -Wsuggest-override)
    # g++ 12 reports std::string inlining in -O2 as overlapping memcpy (GCC bug 105329).
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        target_compile_options(${target} PRIVATE -Wno-restrict)
    endif()
endfunction()

# The headers a library offers to what links it: a folder of links to the headers of its own
# source folder, under their paths from the repository's root ("report/QV_Class.h"). A target
# sees its own floor and the floors of the libraries it links, so an include of a folder
# above it is not found and the build stops there. Headers named after the folder are the only
# ones offered (a library that holds a part of its folder).
function(traffic_floor target folder)
    file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${folder})
    set(floor ${CMAKE_BINARY_DIR}/floors/${target})
    file(REMOVE_RECURSE ${floor})
    file(MAKE_DIRECTORY ${floor}/${path})
    set(headers ${ARGN})
    if(NOT headers)
        file(GLOB headers CONFIGURE_DEPENDS ${folder}/*.h)
    endif()
    foreach(header IN LISTS headers)
        get_filename_component(name ${header} NAME)
        file(CREATE_LINK ${folder}/${name} ${floor}/${path}/${name} SYMBOLIC)
    endforeach()
    target_include_directories(${target} PUBLIC ${floor})
endfunction()

# One static library per source folder; sources are every .cpp/.h in it.
function(traffic_library name folder)
    file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.h)
    add_library(${name} STATIC ${sources})
    traffic_floor(${name} ${folder})
    traffic_warnings(${name})
endfunction()

# The tests' own tree ("tests/support/TempDatabase.h"), for the tests and their support
# libraries; what they test comes with the libraries they link.
set(test_floor ${CMAKE_BINARY_DIR}/floors/tests)
file(MAKE_DIRECTORY ${test_floor})
file(CREATE_LINK ${PROJECT_SOURCE_DIR}/tests ${test_floor}/tests SYMBOLIC)
add_library(test_tree INTERFACE)
target_include_directories(test_tree INTERFACE ${test_floor})

# The whole tree, for the benchmarks and fuzz targets, which sit above every floor.
add_library(whole_tree INTERFACE)
target_include_directories(whole_tree INTERFACE ${PROJECT_SOURCE_DIR})

# A GoogleTest executable from every .cpp of a test folder, one ctest entry per test. The time
# limit is for a hang only: beside stress-ng on all cores with disk and memory pressure the
# slowest test (the file set's forty kills) took 190 s.
function(traffic_test name folder)
    file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.h)
    add_executable(${name} ${sources})
    traffic_warnings(${name})
    target_link_libraries(${name} PRIVATE ${ARGN} test_tree test_engine_locks GTest::gtest_main
                                          GTest::gmock)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
                                    TIMEOUT 900)
endfunction()
