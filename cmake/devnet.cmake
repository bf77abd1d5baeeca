# The development network (tools/devnet): a developer tool beside the stand-ins of tests/fakes,
# never linked into the wallet. vorl_devnet holds the node's chain and checks, for its tests.
file(GLOB devnet_srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/devnet/*.cpp)
list(FILTER devnet_srcs EXCLUDE REGEX "/main\\.cpp$")
add_library(vorl_devnet STATIC ${devnet_srcs})
target_include_directories(vorl_devnet PUBLIC ${PROJECT_SOURCE_DIR}/tools ${PROJECT_SOURCE_DIR}/src)
# vorl_fakes is defined with the tests (cmake/tests.cmake); the name resolves at generation.
target_link_libraries(vorl_devnet PUBLIC vorl_swap vorl_pq vorl_fakes)

add_executable(vorl-devnet tools/devnet/main.cpp)
target_link_libraries(vorl-devnet PRIVATE vorl_devnet)
