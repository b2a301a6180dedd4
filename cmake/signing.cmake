# Authenticode signatures on the programs that ship (osslsigncode).
#
# Test builds sign with a throwaway certificate that the build makes for itself in
# build/<preset>/signing/ (never committed). A release is signed with the publisher's
# certificate, given at build time by the environment:
#   DORVEX_SIGN_PKCS12        path of the publisher's certificate and key (.p12/.pfx)
#   DORVEX_SIGN_PASSWORD      its password
#   DORVEX_TIMESTAMP_URL      an RFC 3161 time-stamping server (optional, but without it the
#                             signature is worth nothing once the certificate expires)
# A release configured with DORVEX_SIGN_TEST_CERT=ON (scripts/test) signs with the throwaway
# certificate instead, to check the release build where no publisher certificate is at hand.
option(DORVEX_SIGN_TEST_CERT "Sign a release with the build's throwaway certificate" OFF)

find_program(DORVEX_OSSLSIGNCODE osslsigncode REQUIRED)
find_program(DORVEX_OPENSSL openssl REQUIRED)

set(DORVEX_SIGNING_DIR ${CMAKE_BINARY_DIR}/signing)
# The subject of the throwaway certificate; a loader is trusted only when its signer has the
# launcher's own subject.
set(DORVEX_TEST_SIGNER "/O=Dorvex Test Publisher/CN=DorvexLauncher test signing")

# Makes a self-signed code-signing certificate NAME.pem with key NAME.key under
# DORVEX_SIGNING_DIR, once.
function(dorvex_test_certificate name subject)
  set(cert ${DORVEX_SIGNING_DIR}/${name}.pem)
  if(EXISTS ${cert})
    return()
  endif()
  file(MAKE_DIRECTORY ${DORVEX_SIGNING_DIR})
  execute_process(
    COMMAND ${DORVEX_OPENSSL} req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650
            -subj ${subject} -addext extendedKeyUsage=codeSigning
            -keyout ${DORVEX_SIGNING_DIR}/${name}.key -out ${cert}
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "openssl could not make the test certificate ${name}")
  endif()
endfunction()

if(NOT DORVEX_RELEASE OR DORVEX_SIGN_TEST_CERT)
  dorvex_test_certificate(test-signer ${DORVEX_TEST_SIGNER})
  set(DORVEX_SIGN_ARGS -certs ${DORVEX_SIGNING_DIR}/test-signer.pem
                       -key ${DORVEX_SIGNING_DIR}/test-signer.key)
  set(DORVEX_SIGN_CA ${DORVEX_SIGNING_DIR}/test-signer.pem)
else()
  set(DORVEX_SIGN_ARGS PUBLISHER) # read from the environment when the build signs
  set(DORVEX_SIGN_CA "")
endif()

# Signs TARGET's output in place after every link.
function(dorvex_sign target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DOSSLSIGNCODE=${DORVEX_OSSLSIGNCODE}
            "-DSIGN_ARGS=${DORVEX_SIGN_ARGS}" -DFILE=$<TARGET_FILE:${target}>
            -DDESCRIPTION=DorvexLauncher -P ${PROJECT_SOURCE_DIR}/cmake/sign-file.cmake
    VERBATIM)
endfunction()
