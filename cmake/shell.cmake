# The desktop window: GTK 3 + WebKit2GTK 4.1, with the page's build output embedded.

# --- The page, Brotli-compressed into a generated source file --------------------------------
add_executable(embed_assets tools/embed_assets.cpp)
target_link_libraries(embed_assets PRIVATE PkgConfig::BROTLI)

set(VORL_UI_DIR ${PROJECT_SOURCE_DIR}/ui)
if(VORL_BUILD_UI)
  # Built into the build folder, so that several build folders never write the same ui/dist
  # at once. ui/node_modules comes from `npm ci` (scripts/setup.sh).
  set(VORL_UI_DIST ${PROJECT_BINARY_DIR}/ui-dist)
  find_program(NPM npm REQUIRED)
  file(GLOB_RECURSE ui_inputs CONFIGURE_DEPENDS ${VORL_UI_DIR}/src/* ${VORL_UI_DIR}/public/*)
  set(ui_stamp ${PROJECT_BINARY_DIR}/ui-dist.stamp)
  add_custom_command(OUTPUT ${ui_stamp}
    # The price host is the page's own build-time value (ui/vite.config.ts reads it).
    COMMAND ${CMAKE_COMMAND} -E env VORL_PRICE_HOST=${VORL_PRICE_HOST} ${NPM} run build -- --outDir ${VORL_UI_DIST} --emptyOutDir
    COMMAND ${CMAKE_COMMAND} -E touch ${ui_stamp}
    WORKING_DIRECTORY ${VORL_UI_DIR}
    DEPENDS ${ui_inputs} ${VORL_UI_DIR}/package.json ${VORL_UI_DIR}/package-lock.json ${VORL_UI_DIR}/index.html
            ${VORL_UI_DIR}/vite.config.ts ${VORL_UI_DIR}/tsconfig.json ${VORL_UI_DIR}/eslint.config.js
            ${VORL_UI_DIR}/.prettierrc.json ${VORL_UI_DIR}/.prettierignore
    COMMENT "Building the page (npm run build)"
    VERBATIM)
  set(ui_dist_deps ${ui_stamp})
else()
  set(VORL_UI_DIST ${VORL_UI_DIR}/dist)
  if(NOT EXISTS ${VORL_UI_DIST}/index.html)
    message(FATAL_ERROR "VORL_BUILD_UI is OFF but ${VORL_UI_DIST}/index.html does not exist: build the page first")
  endif()
  file(GLOB_RECURSE ui_dist_deps CONFIGURE_DEPENDS ${VORL_UI_DIST}/*)
endif()

# The exchange and swap screens of the built page against the real back end (vorl-call) and the
# fake node, in Chromium through the page's test bench; registered once the targets exist.
function(vorl_add_exchange_page_test)
  find_program(NODE_EXECUTABLE node)
  if(NODE_EXECUTABLE AND TARGET order_book_node)
    add_test(NAME exchange_page COMMAND ${NODE_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/e2e/exchange_page_test.mjs
             $<TARGET_FILE:vorl-call> $<TARGET_FILE:order_book_node> ${VORL_UI_DIST})
    set_tests_properties(exchange_page PROPERTIES LABELS page TIMEOUT 300)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL vorl_add_exchange_page_test)

set(embedded_cpp ${PROJECT_BINARY_DIR}/generated/embedded_assets_data.cpp)
add_custom_command(OUTPUT ${embedded_cpp}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/generated
  COMMAND embed_assets ${embedded_cpp} ${VORL_UI_DIST}
  DEPENDS embed_assets ${ui_dist_deps}
  COMMENT "Embedding the page's files"
  VERBATIM)

# What the window needs that does not touch GTK: the asset table, the app's origin, the
# reading of page calls. Tests link it too.
add_library(vorl_shell_core STATIC
  ${embedded_cpp}
  src/app/embedded_assets.cpp
  src/app/app_context.cpp
  src/app/app_origin.cpp
  src/app/page_call.cpp)
target_include_directories(vorl_shell_core PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(vorl_shell_core PUBLIC vorl_base PkgConfig::BROTLI)

# tests/app checks the embedded files against the page's build output. tests.cmake creates
# test_app after this file, so the link is made at the end of the configuration.
function(vorl_link_app_tests)
  if(TARGET test_app)
    target_link_libraries(test_app PRIVATE vorl_shell_core)
    target_compile_definitions(test_app PRIVATE VORL_HAVE_SHELL_CORE=1 VORL_UI_DIST="${VORL_UI_DIST}")
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL vorl_link_app_tests)

# --- The window -------------------------------------------------------------------------------
pkg_check_modules(GTK3 IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT IMPORTED_TARGET webkit2gtk-4.1)
if(NOT GTK3_FOUND OR NOT WEBKIT_FOUND)
  message(WARNING "GTK 3 / WebKit2GTK 4.1 not found: the window is not built")
  return()
endif()

# The window, its page scheme, link policy and command bridge: the wallet's, and the boundary
# probe's, which drives the same window from inside. The registry comes from each program's own
# link (vorl_commands brings the heap wipe into every program, never into a library).
add_library(vorl_window STATIC
  src/app/window.cpp
  src/app/asset_scheme.cpp
  src/app/link_policy.cpp
  src/app/page_bridge.cpp)
target_link_libraries(vorl_window PUBLIC vorl_shell_core PkgConfig::GTK3 PkgConfig::WEBKIT)
target_include_directories(vorl_window PRIVATE $<TARGET_PROPERTY:vorl_commands,INTERFACE_INCLUDE_DIRECTORIES>)

add_executable(vorlcoin-wallet src/app/main.cpp)
target_link_libraries(vorlcoin-wallet PRIVATE vorl_window vorl_commands)

# The real window under Xvfb, in a loopback-only network namespace (needs root for unshare);
# registered at the end of the configuration, once testing is enabled.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
add_executable(close_window tests/e2e/close_window.cpp)
target_link_libraries(close_window PRIVATE PkgConfig::X11)
add_executable(read_clipboard tests/e2e/read_clipboard.cpp)
target_link_libraries(read_clipboard PRIVATE PkgConfig::X11)
add_executable(page_boundary_probe tests/e2e/page_boundary_probe.cpp)
target_link_libraries(page_boundary_probe PRIVATE vorl_window vorl_commands)
# The same window with the Tor network replaced by the Tor stand-in: the page's price request.
add_executable(price_window_probe tests/e2e/price_window_probe.cpp)
target_link_libraries(price_window_probe PRIVATE vorl_window vorl_commands vorl_fakes)
target_compile_definitions(price_window_probe PRIVATE VORL_PRICE_HOST_BUILT="${VORL_PRICE_HOST}")
function(vorl_add_window_test)
  add_test(NAME window COMMAND bash ${PROJECT_SOURCE_DIR}/tests/e2e/window_test.sh $<TARGET_FILE:vorlcoin-wallet>
           $<TARGET_FILE:close_window> ${PROJECT_BINARY_DIR}/window-test)
  set_tests_properties(window PROPERTIES LABELS window TIMEOUT 600)
  add_test(NAME onboarding_window COMMAND bash ${PROJECT_SOURCE_DIR}/tests/e2e/onboarding_window_test.sh
           $<TARGET_FILE:vorlcoin-wallet> $<TARGET_FILE:read_clipboard> ${PROJECT_BINARY_DIR}/onboarding-window-test)
  set_tests_properties(onboarding_window PROPERTIES LABELS window TIMEOUT 600)
  add_test(NAME page_boundary COMMAND bash ${PROJECT_SOURCE_DIR}/tests/e2e/page_boundary_test.sh
           $<TARGET_FILE:page_boundary_probe>)
  set_tests_properties(page_boundary PROPERTIES LABELS window TIMEOUT 300)
  add_test(NAME price_window COMMAND bash ${PROJECT_SOURCE_DIR}/tests/e2e/price_window_test.sh
           $<TARGET_FILE:price_window_probe>)
  set_tests_properties(price_window PROPERTIES LABELS window TIMEOUT 300 SKIP_RETURN_CODE 77)
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL vorl_add_window_test)
