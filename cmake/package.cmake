# The Debian packages, made by CPack from this build (`cmake --build build --target package`):
#   vorlcoin-wallet_<version>_amd64.deb   the wallet, its desktop entry, icon, metadata and manuals
#   vorlcoin-devnet_<version>_amd64.deb   the development network and a wallet built for it
# The version is the project's (CMakeLists.txt), which is also what get_version answers.
# Packages are meant to come from the Release build; any build type packages (stripped).
if(NOT TARGET vorlcoin-wallet OR NOT TARGET vorlcoin-wallet-devnet)
  return()
endif()
# A build with a wallet folder of its own (the "devnet" preset's) is not the wallet that the
# package vorlcoin-wallet installs.
if(NOT VORL_WALLET_FOLDER STREQUAL "VorlcoinWallet")
  message(STATUS "Wallet folder ${VORL_WALLET_FOLDER}: not the production wallet, no Debian packages")
  return()
endif()
find_program(VORL_RSVG_CONVERT rsvg-convert)
find_program(VORL_GZIP gzip)
if(NOT VORL_RSVG_CONVERT OR NOT VORL_GZIP)
  message(STATUS "rsvg-convert (librsvg2-bin) or gzip not found: no Debian packages (target package)")
  return()
endif()

# The date this version was released, for the metadata and the changelog: moved with VERSION.
set(VORL_RELEASE_DATE "2027-01-02")
set(VORL_APP_ID "org.vorlcoin.Wallet")
set(VORL_HOMEPAGE "https://vorlcoin.org" CACHE STRING "Project home page (package metadata; the screenshot is under it)")
set(VORL_PACKAGE_MAINTAINER "Vorlcoin Wallet developers <wallet@vorlcoin.org>" CACHE STRING "Maintainer of the Debian packages")

set(pkg_src ${PROJECT_SOURCE_DIR}/packaging)
set(pkg_out ${PROJECT_BINARY_DIR}/packaging)
execute_process(COMMAND date -u -R -d "${VORL_RELEASE_DATE} 12:00" OUTPUT_VARIABLE VORL_RELEASE_DATE_RFC2822
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCH "^[^<]*" VORL_PACKAGE_MAINTAINER_NAME "${VORL_PACKAGE_MAINTAINER}")
string(STRIP "${VORL_PACKAGE_MAINTAINER_NAME}" VORL_PACKAGE_MAINTAINER_NAME)

# Text files with the build's values in them (the manuals name the network hosts it was built for).
set(configured
  ${VORL_APP_ID}.metainfo.xml
  man/vorlcoin-wallet.1 man/fr/vorlcoin-wallet.1 man/vorl-devnet.1 man/vorlcoin-wallet-devnet.1
  changelog)
foreach(f ${configured})
  configure_file(${pkg_src}/${f}.in ${pkg_out}/${f} @ONLY)
endforeach()

# Manuals and changelogs are shipped compressed (Debian policy), reproducibly (gzip -n).
set(gz_outputs)
foreach(f man/vorlcoin-wallet.1 man/fr/vorlcoin-wallet.1 man/vorl-devnet.1 man/vorlcoin-wallet-devnet.1 changelog)
  add_custom_command(OUTPUT ${pkg_out}/${f}.gz
    COMMAND ${VORL_GZIP} -9nkf ${pkg_out}/${f}
    DEPENDS ${pkg_out}/${f}
    VERBATIM)
  list(APPEND gz_outputs ${pkg_out}/${f}.gz)
endforeach()

# The icon's bitmaps, drawn from its SVG.
set(VORL_ICON_SIZES 48 64 96 128 256)
set(icon_outputs)
foreach(size ${VORL_ICON_SIZES})
  set(png ${pkg_out}/icons/${size}/${VORL_APP_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${pkg_out}/icons/${size}
    COMMAND ${VORL_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${pkg_src}/icons/${VORL_APP_ID}.svg
    DEPENDS ${pkg_src}/icons/${VORL_APP_ID}.svg
    VERBATIM)
  list(APPEND icon_outputs ${png})
endforeach()
add_custom_target(package_files ALL DEPENDS ${gz_outputs} ${icon_outputs})

# --- vorlcoin-wallet ---------------------------------------------------------------------------
# vorl-call is a developer's tool: beside the package's files, not on the user's PATH.
install(TARGETS vorlcoin-wallet RUNTIME DESTINATION bin COMPONENT wallet)
install(TARGETS vorl-call RUNTIME DESTINATION lib/vorlcoin-wallet COMPONENT wallet)
install(FILES ${pkg_src}/${VORL_APP_ID}.desktop DESTINATION share/applications COMPONENT wallet)
install(FILES ${pkg_out}/${VORL_APP_ID}.metainfo.xml DESTINATION share/metainfo COMPONENT wallet)
install(FILES ${pkg_src}/icons/${VORL_APP_ID}.svg DESTINATION share/icons/hicolor/scalable/apps COMPONENT wallet)
foreach(size ${VORL_ICON_SIZES})
  install(FILES ${pkg_out}/icons/${size}/${VORL_APP_ID}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps COMPONENT wallet)
endforeach()
install(FILES ${pkg_out}/man/vorlcoin-wallet.1.gz DESTINATION share/man/man1 COMPONENT wallet)
install(FILES ${pkg_out}/man/fr/vorlcoin-wallet.1.gz DESTINATION share/man/fr/man1 COMPONENT wallet)
install(FILES ${pkg_src}/copyright ${pkg_out}/changelog.gz DESTINATION share/doc/vorlcoin-wallet COMPONENT wallet)
install(FILES ${pkg_src}/lintian/vorlcoin-wallet DESTINATION share/lintian/overrides COMPONENT wallet)

# --- vorlcoin-devnet ---------------------------------------------------------------------------
# Its wallet is a program of its own, built with the development network's values (its Tor is
# the network's stand-in, its folder VorlcoinWalletDevnet): the real wallet reads no setting
# that could point it elsewhere. vorlcoin-wallet-devnet starts the network and that wallet.
install(TARGETS vorl-devnet RUNTIME DESTINATION bin COMPONENT devnet)
install(TARGETS vorlcoin-wallet-devnet RUNTIME DESTINATION lib/vorlcoin-devnet COMPONENT devnet)
install(PROGRAMS ${pkg_src}/vorlcoin-wallet-devnet DESTINATION bin COMPONENT devnet)
install(FILES ${pkg_src}/${VORL_APP_ID}.Devnet.desktop DESTINATION share/applications COMPONENT devnet)
install(FILES ${pkg_out}/man/vorl-devnet.1.gz ${pkg_out}/man/vorlcoin-wallet-devnet.1.gz
        DESTINATION share/man/man1 COMPONENT devnet)
install(FILES ${pkg_src}/copyright ${pkg_out}/changelog.gz DESTINATION share/doc/vorlcoin-devnet COMPONENT devnet)
install(FILES ${pkg_src}/lintian/vorlcoin-devnet DESTINATION share/lintian/overrides COMPONENT devnet)

# --- CPack ---------------------------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorlcoin-wallet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${VORL_PACKAGE_MAINTAINER_NAME}")
set(CPACK_PACKAGE_CONTACT "${VORL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_VORL_STRIP "${CMAKE_STRIP}")
set(CPACK_PRE_BUILD_SCRIPTS ${pkg_src}/strip_notes.cmake)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL wallet devnet)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VORL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VORL_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

set(CPACK_DEBIAN_WALLET_PACKAGE_NAME vorlcoin-wallet)
set(CPACK_DEBIAN_WALLET_PACKAGE_SECTION utils)
# The wallet starts its own tor; bridges (pluggable transports) need one of the first two
# recommended; the page's texts carry emoji, which its embedded fonts do not draw.
set(CPACK_DEBIAN_WALLET_PACKAGE_DEPENDS "tor")
set(CPACK_DEBIAN_WALLET_PACKAGE_RECOMMENDS "obfs4proxy, snowflake-client, fonts-noto-color-emoji")
set(CPACK_DEBIAN_WALLET_DESCRIPTION "post-quantum privacy coin wallet with Bitcoin testnet swaps
Vorlcoin Wallet is a desktop wallet for Vorlcoin (VORL), a post-quantum,
privacy-oriented coin, joined to a Bitcoin testnet wallet and to atomic
swaps between the two. Its window and all its texts are in French.

Keys come from a French BIP-39 recovery phrase and are kept in a
password-encrypted vault. Transfers are confidential: outputs sealed to the
recipient's ML-KEM-768 (Kyber768) key, amounts in lattice commitments,
spent coins proven by ring signatures, the whole signed with Dilithium3.
The wallet reaches the Vorlcoin node only as an onion service, and Bitcoin
testnet only through Tor, with a private tor process of its own.")

set(CPACK_DEBIAN_DEVNET_PACKAGE_NAME vorlcoin-devnet)
set(CPACK_DEBIAN_DEVNET_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_DEVNET_PACKAGE_RECOMMENDS "fonts-noto-color-emoji")
set(CPACK_DEBIAN_DEVNET_DESCRIPTION "Vorlcoin development network and a wallet for it, offline
This package lets one try Vorlcoin Wallet on this machine alone, without
Tor and without the internet. vorl-devnet runs, on loopback only, a
development Vorlcoin node that checks every transaction it is sent, a
Bitcoin testnet stand-in with a faucet, and a SOCKS5 stand-in for the Tor
network in front of both. vorlcoin-wallet-devnet starts that network and a
wallet built for it, which keeps its vault apart from the real wallet's.")

include(CPack)

# The packages installed, used and purged on a clean Debian 12 (root; minutes): made ready by
# ./scripts/package-test.sh, which builds the packages and the cached root, and skipped (77)
# until then.
add_test(NAME package_install COMMAND bash ${PROJECT_SOURCE_DIR}/tests/package/install_test.sh
         ${PROJECT_BINARY_DIR}/package-test-cache $<TARGET_FILE:close_window> ${PROJECT_BINARY_DIR}/package-test
         ${PROJECT_BINARY_DIR}/vorlcoin-wallet_${PROJECT_VERSION}_amd64.deb
         ${PROJECT_BINARY_DIR}/vorlcoin-devnet_${PROJECT_VERSION}_amd64.deb)
set_tests_properties(package_install PROPERTIES LABELS package TIMEOUT 900 SKIP_RETURN_CODE 77)
