# libFuzzer targets (clang only: configure with CC=clang-19 CXX=clang++-19 -DVORL_FUZZ=ON and
# build the `fuzzers` target). Each target compiles the few files its reader lives in, beside
# the light modules, rather than the whole back end: the network code's coroutines are most
# of the build time and none of the readers.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "VORL_FUZZ needs clang (libFuzzer): CC=clang-19 CXX=clang++-19")
endif()

add_custom_target(fuzzers)

# vorl_fuzz_target(<name> SOURCES files... LIBS libs...): fuzz_<name> from tests/fuzz/<name>_fuzz.cpp,
# with its seed corpus in tests/fuzz/corpus/<name>.
function(vorl_fuzz_target name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  set(files)
  foreach(f ${F_SOURCES})
    list(APPEND files ${PROJECT_SOURCE_DIR}/src/${f})
  endforeach()
  add_executable(fuzz_${name} ${PROJECT_SOURCE_DIR}/tests/fuzz/${name}_fuzz.cpp ${files})
  target_include_directories(fuzz_${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzzers fuzz_${name})
endfunction()

vorl_fuzz_target(json_reader LIBS vorl_base)
vorl_fuzz_target(ledger_list
  SOURCES ledger/ledger_list.cpp ledger/record_json.cpp ledger/json_cursor.cpp
  LIBS vorl_crypto)
vorl_fuzz_target(node_response SOURCES node/node_response.cpp node/dechunk.cpp node/body_stream.cpp LIBS vorl_base)
vorl_fuzz_target(bip39 LIBS vorl_bitcoin)
vorl_fuzz_target(address LIBS vorl_bitcoin)
vorl_fuzz_target(bitcoin_tx LIBS vorl_bitcoin)
vorl_fuzz_target(esplora_answers SOURCES btc/esplora_client.cpp net/http_client.cpp
  LIBS vorl_bitcoin CURL::libcurl OpenSSL::SSL)
vorl_fuzz_target(key_record LIBS vorl_vault)
vorl_fuzz_target(command_args SOURCES app/args.cpp swap/order_records.cpp LIBS vorl_vault)
vorl_fuzz_target(socks5_client SOURCES net/socks5_client.cpp net/tcp.cpp LIBS vorl_base)
vorl_fuzz_target(socks_bridge LIBS vorl_tor)
