# cmake -DOSSLSIGNCODE=... -DSIGN_ARGS=... -DFILE=... -DDESCRIPTION=... -P sign-file.cmake
# Signs FILE in place. SIGN_ARGS is "-certs C -key K", or PUBLISHER: then the certificate and
# its password come from DORVEX_SIGN_PKCS12 and DORVEX_SIGN_PASSWORD.
if(SIGN_ARGS STREQUAL "PUBLISHER")
  if(NOT DEFINED ENV{DORVEX_SIGN_PKCS12} OR NOT EXISTS "$ENV{DORVEX_SIGN_PKCS12}")
    message(FATAL_ERROR "A release is signed with the publisher's certificate: set "
                        "DORVEX_SIGN_PKCS12 (and DORVEX_SIGN_PASSWORD), see the README's Release")
  endif()
  # The password goes through a file of the build's own, not the command line others can read.
  # The file is created unreadable to others (umask), never restricted after the fact, and the
  # password reaches the shell from the environment, not its command line.
  set(pass ${FILE}.pass)
  file(REMOVE ${pass})
  execute_process(COMMAND sh -c "umask 077 && printf %s \"$DORVEX_SIGN_PASSWORD\" > \"$1\"" sh ${pass}
                  RESULT_VARIABLE pass_rc)
  if(NOT pass_rc EQUAL 0)
    message(FATAL_ERROR "could not write the signing password file ${pass}")
  endif()
  set(SIGN_ARGS -pkcs12 $ENV{DORVEX_SIGN_PKCS12} -readpass ${pass})
endif()
set(ts)
if(DEFINED ENV{DORVEX_TIMESTAMP_URL} AND NOT "$ENV{DORVEX_TIMESTAMP_URL}" STREQUAL "")
  set(ts -ts $ENV{DORVEX_TIMESTAMP_URL})
endif()
execute_process(
  COMMAND ${OSSLSIGNCODE} sign ${SIGN_ARGS} -h sha256 -n ${DESCRIPTION} ${ts}
          -in ${FILE} -out ${FILE}.signed
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(pass)
  file(REMOVE ${pass})
endif()
if(NOT rc EQUAL 0)
  file(REMOVE ${FILE}.signed)
  message(FATAL_ERROR "osslsigncode could not sign ${FILE}:\n${out}")
endif()
file(RENAME ${FILE}.signed ${FILE})
