# The development network (tools/devnet): a developer tool beside the stand-ins of tests/fakes,
# never linked into the wallet. vorl_devnet holds the node's chain and checks, for its tests.
file(GLOB devnet_srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/devnet/*.cpp)
list(FILTER devnet_srcs EXCLUDE REGEX "/main\\.cpp$")
add_library(vorl_devnet STATIC ${devnet_srcs})
target_include_directories(vorl_devnet PUBLIC ${PROJECT_SOURCE_DIR}/tools ${PROJECT_SOURCE_DIR}/src)
# vorl_fakes is defined with the tests (cmake/tests.cmake); the name resolves at generation.
target_link_libraries(vorl_devnet PUBLIC vorl_swap vorl_ledger vorl_fakes OpenSSL::SSL)

add_executable(vorl-devnet tools/devnet/main.cpp)
target_link_libraries(vorl-devnet PRIVATE vorl_devnet)

# The wallet's build-time values as the "devnet" preset of CMakePresets.json sets them, read
# from that file so that the tests below check the preset itself: vorl_devnet_config is
# src/base/config.cpp compiled with them, and a program that links it ahead of vorl_base gets
# the development build's configuration with the rest of the code unchanged.
file(READ ${PROJECT_SOURCE_DIR}/CMakePresets.json vorl_presets)
string(JSON vorl_preset_count LENGTH "${vorl_presets}" configurePresets)
math(EXPR vorl_preset_last "${vorl_preset_count} - 1")
set(vorl_devnet_values "")
foreach(i RANGE ${vorl_preset_last})
  string(JSON vorl_preset_name GET "${vorl_presets}" configurePresets ${i} name)
  if(vorl_preset_name STREQUAL "devnet")
    foreach(var NODE_HOST ESPLORA_PRIMARY ESPLORA_FALLBACK TOR_BACKEND WALLET_FOLDER DEVELOPMENT_NETWORK)
      string(JSON value GET "${vorl_presets}" configurePresets ${i} cacheVariables VORL_${var})
      list(APPEND vorl_devnet_values "VORL_${var}_DEFAULT=\"${value}\"")
      set(VORL_DEVNET_${var} "${value}")
    endforeach()
  endif()
endforeach()
if(NOT vorl_devnet_values)
  message(FATAL_ERROR "CMakePresets.json has no \"devnet\" configure preset")
endif()
add_library(vorl_devnet_config OBJECT ${PROJECT_SOURCE_DIR}/src/base/config.cpp)
target_include_directories(vorl_devnet_config PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_compile_definitions(vorl_devnet_config PRIVATE ${vorl_devnet_values} VORL_TOR_BINARY_DEFAULT="${VORL_TOR_BINARY}")

# tests/devwallet: the development build's configuration (its wallet folder, its hosts);
# test_devwallet is made by cmake/tests.cmake, after this file.
function(vorl_link_devwallet_test)
  if(TARGET test_devwallet)
    target_sources(test_devwallet PRIVATE $<TARGET_OBJECTS:vorl_devnet_config>)
    target_include_directories(test_devwallet PRIVATE ${PROJECT_SOURCE_DIR}/tools)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL vorl_link_devwallet_test)

# The window on the development network, for its window test: the wallet program linked with the
# preset's values (what `cmake --preset devnet` builds as vorlcoin-wallet).
if(TARGET vorlcoin-wallet)
  add_executable(vorlcoin-wallet-devnet ${PROJECT_SOURCE_DIR}/src/app/main.cpp $<TARGET_OBJECTS:vorl_devnet_config>)
  target_link_libraries(vorlcoin-wallet-devnet PRIVATE vorl_window vorl_commands)
endif()
# Registered at the end of the configuration, once testing is enabled and vorl-call exists.
function(vorl_add_devnet_window_test)
  if(TARGET vorlcoin-wallet-devnet AND TARGET close_window)
    add_test(NAME devnet_window COMMAND bash ${PROJECT_SOURCE_DIR}/tests/e2e/devnet_window_test.sh
             $<TARGET_FILE:vorlcoin-wallet-devnet> $<TARGET_FILE:vorl-devnet> $<TARGET_FILE:vorl-call>
             $<TARGET_FILE:close_window> $<TARGET_FILE:read_clipboard> ${PROJECT_BINARY_DIR}/devnet-window-test)
    set_tests_properties(devnet_window PROPERTIES LABELS window TIMEOUT 600)
    # The swap screen for both roles, from the matched orders to the claims.
    add_test(NAME swap_window COMMAND bash ${PROJECT_SOURCE_DIR}/tests/e2e/swap_window_test.sh
             $<TARGET_FILE:vorlcoin-wallet-devnet> $<TARGET_FILE:vorl-devnet> $<TARGET_FILE:vorl-call>
             $<TARGET_FILE:close_window> $<TARGET_FILE:read_clipboard> ${PROJECT_BINARY_DIR}/swap-window-test)
    set_tests_properties(swap_window PROPERTIES LABELS window TIMEOUT 600)
    # The synchronisation screen when the node cannot be reached: its reason and three ways out.
    add_test(NAME node_unreachable_window COMMAND bash ${PROJECT_SOURCE_DIR}/tests/e2e/node_unreachable_window_test.sh
             $<TARGET_FILE:vorlcoin-wallet-devnet> $<TARGET_FILE:vorl-devnet> $<TARGET_FILE:vorl-call>
             $<TARGET_FILE:close_window> $<TARGET_FILE:read_clipboard> ${PROJECT_BINARY_DIR}/node-unreachable-window-test)
    set_tests_properties(node_unreachable_window PROPERTIES LABELS window TIMEOUT 300)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL vorl_add_devnet_window_test)
