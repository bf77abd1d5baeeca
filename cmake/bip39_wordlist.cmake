# Embeds the BIP-39 French word list (data/bip39-french.txt) into vorl_bitcoin as a generated
# source, so the executable needs no data file at run time. The list is re-read whenever it changes.
set(VORL_BIP39_FRENCH_FILE ${PROJECT_SOURCE_DIR}/data/bip39-french.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VORL_BIP39_FRENCH_FILE})
file(READ ${VORL_BIP39_FRENCH_FILE} VORL_BIP39_FRENCH_TEXT)
configure_file(${PROJECT_SOURCE_DIR}/src/bitcoin/bip39_french_text.cpp.in
               ${PROJECT_BINARY_DIR}/generated/bip39_french_text.cpp @ONLY)
target_sources(vorl_bitcoin PRIVATE ${PROJECT_BINARY_DIR}/generated/bip39_french_text.cpp)
