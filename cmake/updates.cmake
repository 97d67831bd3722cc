# Updates from the studio's server: off unless all three settings are given,
# and then the launcher embeds them. Without them the launcher makes no
# request of its own.
set(VESTRAL_UPDATE_URL "" CACHE STRING
  "https:// address of the update manifest (update.txt); the setup is fetched from the same folder")
set(VESTRAL_UPDATE_KEY "" CACHE FILEPATH
  "PEM file with the ECDSA P-256 public key (SubjectPublicKeyInfo) whose private key signs the manifest")
set(VESTRAL_UPDATE_PUBLISHER "" CACHE STRING
  "Subject common name of the code-signing certificate that signs the setup")

set(VESTRAL_UPDATES OFF)
if(NOT VESTRAL_UPDATE_URL STREQUAL "" OR NOT VESTRAL_UPDATE_KEY STREQUAL "" OR NOT VESTRAL_UPDATE_PUBLISHER STREQUAL "")
  if(VESTRAL_UPDATE_URL STREQUAL "" OR VESTRAL_UPDATE_KEY STREQUAL "" OR VESTRAL_UPDATE_PUBLISHER STREQUAL "")
    message(FATAL_ERROR "VESTRAL_UPDATE_URL, VESTRAL_UPDATE_KEY and VESTRAL_UPDATE_PUBLISHER go together: all three or none")
  endif()
  # https only: the manifest's signature protects what it says, TLS also who
  # is asked. Host, port and path are split here so the launcher parses no URL.
  set(label "[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?")
  if(NOT VESTRAL_UPDATE_URL MATCHES
     "^https://(${label}(\\.${label})*)(:([0-9][0-9]?[0-9]?[0-9]?[0-9]?))?((/[A-Za-z0-9._~%-]+)*/)([A-Za-z0-9._~%-]+)$")
    message(FATAL_ERROR "VESTRAL_UPDATE_URL must be an https:// address of a file, e.g. https://updates.example.com/stable/update.txt; got '${VESTRAL_UPDATE_URL}'")
  endif()
  set(VESTRAL_UPDATE_HOST "${CMAKE_MATCH_1}")
  set(VESTRAL_UPDATE_PORT "${CMAKE_MATCH_6}")
  set(VESTRAL_UPDATE_FOLDER "${CMAKE_MATCH_7}")
  set(VESTRAL_UPDATE_FILE "${CMAKE_MATCH_9}")
  if(VESTRAL_UPDATE_PORT STREQUAL "")
    set(VESTRAL_UPDATE_PORT 443)
  elseif(VESTRAL_UPDATE_PORT LESS 1 OR VESTRAL_UPDATE_PORT GREATER 65535)
    message(FATAL_ERROR "VESTRAL_UPDATE_URL has no valid port: '${VESTRAL_UPDATE_URL}'")
  endif()
  # It becomes a C string.
  if(VESTRAL_UPDATE_PUBLISHER MATCHES "[\"\\\\\n\r\t]")
    message(FATAL_ERROR "VESTRAL_UPDATE_PUBLISHER must be a plain common name without quotes, backslashes or control characters; got '${VESTRAL_UPDATE_PUBLISHER}'")
  endif()
  if(NOT IS_ABSOLUTE "${VESTRAL_UPDATE_KEY}" OR NOT EXISTS "${VESTRAL_UPDATE_KEY}" OR IS_DIRECTORY "${VESTRAL_UPDATE_KEY}")
    message(FATAL_ERROR "VESTRAL_UPDATE_KEY must name an existing PEM file; got '${VESTRAL_UPDATE_KEY}'")
  endif()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  execute_process(COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/tools/update-key" "${VESTRAL_UPDATE_KEY}"
    OUTPUT_VARIABLE VESTRAL_UPDATE_KEY_BYTES ERROR_VARIABLE error RESULT_VARIABLE status
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "VESTRAL_UPDATE_KEY: ${error}")
  endif()
  # A new key file means a new configuration.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${VESTRAL_UPDATE_KEY}")
  set(VESTRAL_UPDATES ON)
endif()
# Read back by ./dev release, which signs the manifest only for such a build.
set(VESTRAL_UPDATES ${VESTRAL_UPDATES} CACHE INTERNAL "Whether this build's launcher looks for updates")
