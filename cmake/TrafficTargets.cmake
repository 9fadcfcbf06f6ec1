# One static library per source folder; sources are every .cpp/.h in it.
function(traffic_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Woverloaded-virtual
                                             -Wsuggest-override)
    # g++ 12 reports std::string inlining in -O2 as overlapping memcpy (GCC bug 105329).
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        target_compile_options(${target} PRIVATE -Wno-restrict)
    endif()
endfunction()

function(traffic_library name folder)
    file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.h)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    traffic_warnings(${name})
endfunction()

# A GoogleTest executable from every .cpp of a test folder, one ctest entry per test.
function(traffic_test name folder)
    file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.h)
    add_executable(${name} ${sources})
    traffic_warnings(${name})
    target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest_main GTest::gmock)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
                                    TIMEOUT 300)
endfunction()
