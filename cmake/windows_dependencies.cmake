# What the core's Windows build takes from outside, since Debian has no mingw builds of it:
# - nlohmann-json, from an include folder of its own: the build machine's CMake package would add
#   /usr/include, whose C library headers break a Windows compile;
# - brotli, built from Debian's source of the version the Linux build links
#   (scripts/fetch-brotli-source unpacks it): the program takes only the decoder from it (the page
#   is compressed by the build machine's generator), the tests the encoder too;
# - GoogleTest, from the source Debian's googletest package installs.
set(VELORIA_BROTLI_SOURCE "" CACHE PATH "Brotli's unpacked source (scripts/fetch-brotli-source)")

set(json_include "${PROJECT_BINARY_DIR}/nlohmann-include")
file(COPY /usr/include/nlohmann DESTINATION "${json_include}")
add_library(veloria_nlohmann_json INTERFACE)
target_include_directories(veloria_nlohmann_json SYSTEM INTERFACE "${json_include}")
add_library(nlohmann_json::nlohmann_json ALIAS veloria_nlohmann_json)

if(NOT EXISTS "${VELORIA_BROTLI_SOURCE}/c/include/brotli/decode.h")
  message(FATAL_ERROR "VELORIA_BROTLI_SOURCE must name brotli's source (scripts/fetch-brotli-source)")
endif()
file(GLOB brotli_common_sources "${VELORIA_BROTLI_SOURCE}/c/common/*.c")
file(GLOB brotli_decoder_sources "${VELORIA_BROTLI_SOURCE}/c/dec/*.c")
file(GLOB brotli_encoder_sources "${VELORIA_BROTLI_SOURCE}/c/enc/*.c")
add_library(veloria_brotli_common STATIC ${brotli_common_sources})
add_library(veloria_brotli_decoder STATIC ${brotli_decoder_sources})
add_library(veloria_brotli_encoder STATIC EXCLUDE_FROM_ALL ${brotli_encoder_sources})
foreach(part common decoder encoder)
  target_include_directories(veloria_brotli_${part} SYSTEM PUBLIC
                             "${VELORIA_BROTLI_SOURCE}/c/include")
  target_compile_options(veloria_brotli_${part} PRIVATE -w)
endforeach()
target_link_libraries(veloria_brotli_decoder PUBLIC veloria_brotli_common)
target_link_libraries(veloria_brotli_encoder PUBLIC veloria_brotli_common)
# As pkg-config's libbrotlidec and libbrotlienc on Linux; a static link takes only what is used.
add_library(veloria_brotli INTERFACE)
target_link_libraries(veloria_brotli INTERFACE veloria_brotli_decoder veloria_brotli_encoder)
add_library(PkgConfig::BROTLI ALIAS veloria_brotli)

if(VELORIA_BUILD_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest "${PROJECT_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
endif()
