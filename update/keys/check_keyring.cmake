# SPDX-License-Identifier: GPL-3.0-or-later
# Stops the build unless KEYRING (a binary OpenPGP keyring) holds exactly one
# primary key, the one with the fingerprint FINGERPRINT: a wrong key copied
# into the repository must not reach the program.
#
#     cmake -DGPG=... -DKEYRING=... -DFINGERPRINT=... -DHOMEDIR=... -P check_keyring.cmake
file(MAKE_DIRECTORY ${HOMEDIR})
# gpg complains about a home others may read, and writes its own files there.
file(CHMOD ${HOMEDIR} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
execute_process(COMMAND ${GPG} --batch --no-options --homedir ${HOMEDIR} --with-colons --show-keys ${KEYRING}
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "gpg cannot read the keyring ${KEYRING}: ${errors}")
endif()

string(REPLACE "\n" ";" lines "${listing}")
set(primary_keys "")
set(record "")
foreach(line IN LISTS lines)
    if(line MATCHES "^(pub|sub):")
        set(record ${CMAKE_MATCH_1})
    elseif(line MATCHES "^fpr:::::::::([0-9A-F]+):" AND record STREQUAL "pub")
        list(APPEND primary_keys ${CMAKE_MATCH_1})
        set(record "")
    endif()
endforeach()
if(NOT primary_keys STREQUAL FINGERPRINT)
    message(FATAL_ERROR "The keyring ${KEYRING} holds the keys [${primary_keys}], not exactly ${FINGERPRINT}")
endif()
