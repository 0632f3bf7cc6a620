# The portable core as a library, with the platform's POSIX layer.
option(VESK_SANITIZE "build with AddressSanitizer and UndefinedBehaviorSanitizer" ON)
option(VESK_BENCH "build the benchmarks" OFF)
option(VESK_TESTS "build and register the tests" ON)
find_package(Threads REQUIRED)

if(VESK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

add_library(vesk_core STATIC ${VESK_PORTABLE_SOURCES} ${VESK_POSIX_SOURCES})
target_link_libraries(vesk_core PUBLIC Threads::Threads)

# The native stand-in for the user interface: records what the logic asked of
# the windows and answers from a script (tests/fake/ui_fake.h).
file(GLOB VESK_FAKE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fake/*.cpp)
add_library(vesk_fake STATIC ${VESK_FAKE_SOURCES})
target_link_libraries(vesk_fake PUBLIC vesk_core)

if(VESK_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
  # The tree's shape: one-way includes, platform code in one place, unique names.
  add_test(NAME tree_shape COMMAND python3 ${CMAKE_SOURCE_DIR}/scripts/check_layers.py ${CMAKE_SOURCE_DIR})
  set_tests_properties(tree_shape PROPERTIES LABELS unit)
  file(GLOB VESK_UNIT_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/test_*.cpp)
  foreach(src ${VESK_UNIT_TESTS})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    # The fake is linked whole: the core library refers to its functions, not the test.
    target_link_libraries(${name} -Wl,--whole-archive vesk_fake -Wl,--no-whole-archive vesk_core GTest::gtest GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE VESK_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
  endforeach()
endif()

if(VESK_BENCH)
  find_package(benchmark QUIET)
  file(GLOB VESK_BENCHES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/bench_*.cpp)
  foreach(src ${VESK_BENCHES})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_link_libraries(${name} -Wl,--whole-archive vesk_fake -Wl,--no-whole-archive vesk_core)
    if(benchmark_FOUND)
      target_link_libraries(${name} benchmark::benchmark)
    endif()
  endforeach()
endif()

include(cmake/installer_native.cmake)
