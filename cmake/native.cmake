# The portable core as a library, with the platform's POSIX layer.
option(VESK_SANITIZE "build with AddressSanitizer and UndefinedBehaviorSanitizer" ON)
option(VESK_TSAN "build with ThreadSanitizer instead (ASan and UBSan off)" OFF)
option(VESK_FUZZ "build the libFuzzer targets of tests/fuzz (clang; ASan and UBSan)" OFF)
option(VESK_BENCH "build the benchmarks" OFF)
option(VESK_TESTS "build and register the tests" ON)
find_package(Threads REQUIRED)
# The platform's TLS and cryptography natively (platform/tls_posix.cpp, sha256_posix.cpp).
find_package(OpenSSL REQUIRED)

if(VESK_FUZZ)
  # Everything is instrumented for coverage; only the targets link the fuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(VESK_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  # TSan cannot map its shadow memory under some kernels' wide address-space
  # randomisation ("unexpected memory mapping"): run the tests, and their
  # discovery, with randomisation off where setarch allows it.
  execute_process(COMMAND setarch -R true RESULT_VARIABLE vesk_setarch OUTPUT_QUIET ERROR_QUIET)
  if(vesk_setarch EQUAL 0)
    set(CMAKE_CROSSCOMPILING_EMULATOR setarch -R)
  endif()
  # glibc's name look-up (getnameinfo) grows a shared array under glibc's own
  # lock, which TSan cannot see; that report is not ours.
  file(WRITE ${CMAKE_BINARY_DIR}/tsan.supp
       "race:__libc_dynarray_emplace_enlarge\n")
  set(VESK_UNIT_ENV ENVIRONMENT "TSAN_OPTIONS=suppressions=${CMAKE_BINARY_DIR}/tsan.supp")
elseif(VESK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

add_library(vesk_core STATIC ${VESK_PORTABLE_SOURCES} ${VESK_POSIX_SOURCES})
target_link_libraries(vesk_core PUBLIC Threads::Threads OpenSSL::SSL OpenSSL::Crypto)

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
  # Every C++ source in the house style (.clang-format); `make format` rewrites.
  add_test(NAME tree_format COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/format.sh --check)
  set_tests_properties(tree_format PROPERTIES LABELS unit)
  file(GLOB VESK_UNIT_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/test_*.cpp)
  foreach(src ${VESK_UNIT_TESTS})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    # The fake is linked whole: the core library refers to its functions, not the test.
    target_link_libraries(${name} -Wl,--whole-archive vesk_fake -Wl,--no-whole-archive vesk_core GTest::gtest GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE VESK_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit ${VESK_UNIT_ENV})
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
