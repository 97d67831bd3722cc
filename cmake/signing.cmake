# Code signing (Authenticode, SHA-256, by osslsigncode): off unless a
# certificate is configured. The settings name files and an environment
# variable; no secret is ever a setting, so none lands in the cache.
set(VESTRAL_SIGN_CERT "" CACHE FILEPATH
  "PEM certificate (chain) that signs the launcher, uninstaller and setup; needs VESTRAL_SIGN_KEY")
set(VESTRAL_SIGN_KEY "" CACHE FILEPATH "PEM private key of VESTRAL_SIGN_CERT")
set(VESTRAL_SIGN_PKCS12 "" CACHE FILEPATH
  "PKCS#12 file with the signing certificate and key, instead of VESTRAL_SIGN_CERT and VESTRAL_SIGN_KEY")
set(VESTRAL_SIGN_PASSWORD_ENV "VESTRAL_SIGN_PASSWORD" CACHE STRING
  "Name of the environment variable that holds the key's password when signing (unset: no password)")
set(VESTRAL_SIGN_TIMESTAMP_URL "" CACHE STRING
  "RFC 3161 timestamp server; without one, signatures carry SOURCE_DATE_EPOCH as their time")

set(VESTRAL_SIGN_COMMAND "")
set(VESTRAL_SIGNING OFF)

if(VESTRAL_SIGN_PKCS12 AND (VESTRAL_SIGN_CERT OR VESTRAL_SIGN_KEY))
  message(FATAL_ERROR "Set either VESTRAL_SIGN_PKCS12 or VESTRAL_SIGN_CERT with VESTRAL_SIGN_KEY, not both")
endif()
if((VESTRAL_SIGN_CERT AND NOT VESTRAL_SIGN_KEY) OR (VESTRAL_SIGN_KEY AND NOT VESTRAL_SIGN_CERT))
  message(FATAL_ERROR "VESTRAL_SIGN_CERT and VESTRAL_SIGN_KEY go together")
endif()

if(VESTRAL_SIGN_PKCS12 OR VESTRAL_SIGN_CERT)
  foreach(setting VESTRAL_SIGN_CERT VESTRAL_SIGN_KEY VESTRAL_SIGN_PKCS12)
    set(path "${${setting}}")
    if(path STREQUAL "")
      continue()
    endif()
    # The settings file holds one path a line.
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}" OR IS_DIRECTORY "${path}" OR path MATCHES "\n")
      message(FATAL_ERROR "${setting} must name an existing file by its absolute path; got '${path}'")
    endif()
  endforeach()
  if(NOT VESTRAL_SIGN_PASSWORD_ENV MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "VESTRAL_SIGN_PASSWORD_ENV must be an environment variable's name; got '${VESTRAL_SIGN_PASSWORD_ENV}'")
  endif()
  if(NOT VESTRAL_SIGN_TIMESTAMP_URL STREQUAL ""
     AND NOT VESTRAL_SIGN_TIMESTAMP_URL MATCHES "^https?://[A-Za-z0-9._~:/?#@!&'()*+,;=%-]+$")
    message(FATAL_ERROR "VESTRAL_SIGN_TIMESTAMP_URL must be an http(s) URL; got '${VESTRAL_SIGN_TIMESTAMP_URL}'")
  endif()
  find_program(VESTRAL_OSSLSIGNCODE osslsigncode REQUIRED)

  # NSIS runs the sign command through the shell with the file in place of
  # %1; these two paths are quoted there, so they must not hold a quote or
  # anything the shell expands inside quotes.
  set(VESTRAL_SIGN_TOOL "${PROJECT_SOURCE_DIR}/tools/sign-artifact")
  set(VESTRAL_SIGN_SETTINGS "${CMAKE_BINARY_DIR}/signing.conf")
  foreach(path "${VESTRAL_SIGN_TOOL}" "${VESTRAL_SIGN_SETTINGS}")
    if(path MATCHES "[\"$`\\\\\n]")
      message(FATAL_ERROR "Signing needs source and build folders without \", $, ` or \\ in their paths: ${path}")
    endif()
  endforeach()
  file(CONFIGURE OUTPUT "${VESTRAL_SIGN_SETTINGS}" @ONLY CONTENT [[
osslsigncode=@VESTRAL_OSSLSIGNCODE@
certs=@VESTRAL_SIGN_CERT@
key=@VESTRAL_SIGN_KEY@
pkcs12=@VESTRAL_SIGN_PKCS12@
password_env=@VESTRAL_SIGN_PASSWORD_ENV@
timestamp_url=@VESTRAL_SIGN_TIMESTAMP_URL@
]])
  set(VESTRAL_SIGN_COMMAND "\"${VESTRAL_SIGN_TOOL}\" \"${VESTRAL_SIGN_SETTINGS}\" \"%1\"")
  set(VESTRAL_SIGNING ON)
else()
  file(REMOVE "${CMAKE_BINARY_DIR}/signing.conf")
endif()
# Read back by ./dev release to say whether the artifacts are signed.
set(VESTRAL_SIGNING ${VESTRAL_SIGNING} CACHE INTERNAL "Whether this build signs its executables")
