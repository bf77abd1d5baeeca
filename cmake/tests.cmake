include(GoogleTest)

set(VORL_TESTVECTORS_DIR "${PROJECT_SOURCE_DIR}/../shared/testvectors" CACHE PATH "Reference vectors (overridden at run time by VORL_TESTVECTORS_DIR)")

# tests/ct checks constant time under valgrind's memcheck (secrets marked undefined), where
# alone it means anything; valgrind cannot run the sanitizer build, which leaves it out.
function(vorl_add_constant_time_test target)
  if(VORL_SANITIZE)
    set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
    return()
  endif()
  find_program(VORL_VALGRIND valgrind REQUIRED)
  add_test(NAME constant_time COMMAND ${VORL_VALGRIND} --error-exitcode=1
           --suppressions=${PROJECT_SOURCE_DIR}/tests/ct/valgrind.supp
           $<TARGET_FILE:${target}>)
  set_tests_properties(constant_time PROPERTIES LABELS ct TIMEOUT 900)
endfunction()

# tests/tornet runs the wallet on a private Tor network made of Debian's tor (tornet.sh): the
# test "tornet_up" starts it once, the tests share it, "tornet_down" stops it (ctest fixture
# "tornet", which ctest -R adds by itself). About 20 s to a usable network, 50 s for the label.
function(vorl_add_tornet_tests target)
  set(dir ${PROJECT_BINARY_DIR}/tornet)
  set(script ${PROJECT_SOURCE_DIR}/tests/tornet/tornet.sh)
  add_test(NAME tornet_up COMMAND ${script} up ${dir} ${PROJECT_BINARY_DIR})
  add_test(NAME tornet_down COMMAND ${script} down ${dir})
  set_tests_properties(tornet_up PROPERTIES LABELS tornet FIXTURES_SETUP tornet TIMEOUT 270)
  set_tests_properties(tornet_down PROPERTIES LABELS tornet FIXTURES_CLEANUP tornet TIMEOUT 60)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 300
    PROPERTIES LABELS tornet FIXTURES_REQUIRED tornet TIMEOUT 300 ENVIRONMENT VORL_TORNET_DIR=${dir})
endfunction()

# Every tests/<module>/*_test.cpp goes into one executable test_<module>.
file(GLOB test_dirs LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/tests/*)
file(GLOB support_srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/support/*.cpp)
foreach(dir ${test_dirs})
  if(NOT IS_DIRECTORY ${dir})
    continue()
  endif()
  get_filename_component(mod ${dir} NAME)
  if(mod STREQUAL "support" OR mod STREQUAL "fakes" OR mod STREQUAL "e2e")
    continue()
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  if(NOT srcs)
    continue()
  endif()
  add_executable(test_${mod} ${srcs} ${support_srcs})
  target_include_directories(test_${mod} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  # A module's tests link only that module (and the stand-ins), so one folder's unfinished work
  # never stops another folder's tests from building; tests/app sees the whole registry.
  if(TARGET vorl_${mod} AND NOT mod STREQUAL "app")
    target_link_libraries(test_${mod} PRIVATE vorl_${mod})
  else()
    target_link_libraries(test_${mod} PRIVATE vorl_commands)
  endif()
  if(NOT mod STREQUAL "crypto" AND NOT mod STREQUAL "base" AND NOT mod STREQUAL "bitcoin")
    target_link_libraries(test_${mod} PRIVATE vorl_fakes)
  endif()
  target_link_libraries(test_${mod} PRIVATE GTest::gtest_main GTest::gmock)
  target_compile_definitions(test_${mod} PRIVATE
    VORL_TESTVECTORS_DEFAULT="${VORL_TESTVECTORS_DIR}"
    VORL_BUILD_DIR="${PROJECT_BINARY_DIR}"
    VORL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(mod STREQUAL "ct")
    vorl_add_constant_time_test(test_${mod})
  elseif(mod STREQUAL "tornet")
    vorl_add_tornet_tests(test_${mod})
  else()
    # Listing runs the program at build time: a sanitizer build on a busy machine is slow to start.
    gtest_discover_tests(test_${mod} DISCOVERY_TIMEOUT 300 PROPERTIES LABELS ${mod})
    if(mod STREQUAL "crypto")
      # The vectors and the scheme tests once more with the vector kernels switched off, so the
      # plain C++ path is checked on machines that have AVX2 too.
      gtest_discover_tests(test_${mod} DISCOVERY_TIMEOUT 300 TEST_PREFIX "portable/"
        TEST_FILTER "MlKem768.*:MlKemPoly.*:MlKemSample.*:Dilithium3*:Keccak*:CpuFeatures.*:Hex.*"
        PROPERTIES LABELS ${mod} ENVIRONMENT VORL_CRYPTO_PORTABLE=1)
      # And with AVX2 but not AVX-512 (the four-way permutation has a build for each), so the
      # AVX2 path is checked on machines that have AVX-512 too.
      gtest_discover_tests(test_${mod} DISCOVERY_TIMEOUT 300 TEST_PREFIX "avx2/"
        TEST_FILTER "MlKem768.*:MlKemSample.*:Dilithium3*:Keccak*:CpuFeatures.*"
        PROPERTIES LABELS ${mod} ENVIRONMENT VORL_CRYPTO_NO_AVX512=1)
    elseif(mod STREQUAL "ledger")
      # The JSON reader's strings and the list without its AVX2 loop.
      gtest_discover_tests(test_${mod} DISCOVERY_TIMEOUT 300 TEST_PREFIX "portable/"
        TEST_FILTER "JsonCursor.*:Records.*:LedgerList.*"
        PROPERTIES LABELS ${mod} ENVIRONMENT VORL_CRYPTO_PORTABLE=1)
    endif()
  endif()
endforeach()

# Stand-ins for the node, Esplora and the Tor network: tests and tools only, never the wallet.
file(GLOB fake_srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/fakes/*.cpp)
list(FILTER fake_srcs EXCLUDE REGEX "_main\\.cpp$")
if(fake_srcs)
  add_library(vorl_fakes STATIC ${fake_srcs})
  target_include_directories(vorl_fakes PUBLIC ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(vorl_fakes PUBLIC vorl_base vorl_net vorl_bitcoin)
else()
  add_library(vorl_fakes INTERFACE)
endif()
file(GLOB fake_mains CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/fakes/*_main.cpp)
foreach(src ${fake_mains})
  get_filename_component(n ${src} NAME_WE)
  string(REPLACE "_main" "" n ${n})
  add_executable(${n} ${src})
  target_link_libraries(${n} PRIVATE vorl_fakes vorl_commands)
endforeach()

# Every bench/<module>_<what>_bench.cpp is its own Google Benchmark program bench_<module>_<what>,
# linked with vorl_<module> (or with everything when the first word names no module). A
# sanitizer build's timings mean nothing, so it builds none.
set(bench_srcs)
if(NOT VORL_SANITIZE)
  file(GLOB bench_srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bench/*_bench.cpp)
endif()
foreach(src ${bench_srcs})
  get_filename_component(n ${src} NAME_WE)
  string(REGEX REPLACE "_bench$" "" n ${n})
  string(REGEX REPLACE "_.*$" "" mod ${n})
  add_executable(bench_${n} ${src})
  target_include_directories(bench_${n} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  if(TARGET vorl_${mod})
    target_link_libraries(bench_${n} PRIVATE vorl_${mod})
  else()
    target_link_libraries(bench_${n} PRIVATE vorl_commands)
  endif()
  if(NOT mod STREQUAL "crypto" AND NOT mod STREQUAL "bitcoin")
    target_link_libraries(bench_${n} PRIVATE vorl_fakes)
  endif()
  target_link_libraries(bench_${n} PRIVATE benchmark::benchmark)
endforeach()

# The page and the registry agree on every command name and argument (name and type); reads
# the page's TypeScript with the compiler from ui/node_modules (installed by the setup script).
# Part of the build that builds the page; the sanitizer build leaves the page out.
if(VORL_BUILD_UI)
  find_program(VORL_NODE node REQUIRED)
  add_test(NAME page_registry_contract
           COMMAND ${VORL_NODE} ${PROJECT_SOURCE_DIR}/tests/app/page_contract.mjs $<TARGET_FILE:vorl-call>
                   ${PROJECT_SOURCE_DIR}/ui)
  set_tests_properties(page_registry_contract PROPERTIES LABELS app TIMEOUT 120)
endif()

# No code decides by an error's text (scripts/check-error-text-comparisons.sh), and the check
# itself fails on planted comparisons. Once per source tree: the sanitizer build leaves it out.
if(NOT VORL_SANITIZE)
  add_test(NAME error_text_comparisons COMMAND ${PROJECT_SOURCE_DIR}/scripts/check-error-text-comparisons.sh)
  add_test(NAME error_text_comparisons_check COMMAND ${PROJECT_SOURCE_DIR}/tests/lint/error_text_check_test.sh)
  set_tests_properties(error_text_comparisons error_text_comparisons_check PROPERTIES LABELS lint TIMEOUT 60)
endif()
