# The program's identity and its six build-time settings, in one place.
# Every value here is written into the generated native header
# (build_config.hpp.in) and handed to the page build with the same value;
# the update transfer limits below are for the native side only.
#
# NOMARI_PROFILE picks the defaults: "release" (the shipped program),
# "sandbox" (everything points at the local sandbox service) or "dev"
# (sandbox settings, page loaded from the Vite dev server).

set(NOMARI_PROFILE "release" CACHE STRING "Build profile: release, sandbox or dev")
set_property(CACHE NOMARI_PROFILE PROPERTY STRINGS release sandbox dev)

set(NOMARI_PRODUCT_NAME "No.mari")
set(NOMARI_BUNDLE_IDENTIFIER "com.hollyfern.nomaridesktop")
set(NOMARI_VERSION "0.1.14" CACHE STRING "The running version the updater compares against")

if(NOMARI_PROFILE STREQUAL "release")
    set(_service "https://api.nomari.example")
    set(_worker "wss://worker.nomari.example")
    set(_auth "https://accounts.google.com/o/oauth2/v2/auth")
    set(_manifest "https://updates.nomari.example/desktop/latest.json")
    # Placeholder public key; the matching secret key lives with whoever
    # signs releases, never in this repository.
    set(_pubkey "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgM0I3OEQ5RTlDNjQxRjdBNgpSV1NtOTBIRzZkbDRPNDZtNzdTVUo0ZGNBeE9HNFhQZms1SUc5eXN6d05DWVIxUXpRcXBnVVNNWAo=")
else()
    set(_service "http://127.0.0.1:8787")
    set(_worker "ws://127.0.0.1:8787")
    set(_auth "http://127.0.0.1:8787/o/oauth2/v2/auth")
    set(_manifest "http://127.0.0.1:8787/desktop/latest.json")
    # Sandbox-only key pair: tools/sandbox-keys. Never used by release.
    # base64 of the key file's two lines, newline-terminated, as minisign writes it.
    execute_process(COMMAND base64 -w0 "${CMAKE_CURRENT_LIST_DIR}/../tools/sandbox-keys/sandbox-update.pub"
        OUTPUT_VARIABLE _pubkey OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()

set(NOMARI_SERVICE_ORIGIN "${_service}" CACHE STRING "The service origin (scheme and host, no trailing slash)")
set(NOMARI_WORKER_ORIGIN "${_worker}" CACHE STRING "The worker origin (scheme and host, no path)")
set(NOMARI_OAUTH_CLIENT_ID "123456789012-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com"
    CACHE STRING "Google OAuth client identifier of the installed-application kind")
set(NOMARI_GOOGLE_AUTH_ENDPOINT "${_auth}" CACHE STRING "Google's OAuth 2.0 authorisation endpoint")
set(NOMARI_UPDATE_MANIFEST_URL "${_manifest}" CACHE STRING "The update manifest URL")
set(NOMARI_UPDATE_PUBKEY "${_pubkey}" CACHE STRING "The update public key (minisign key file, base64)")

# What the update server may send: at most this many bytes of manifest and
# of archive, and no transfer that runs below the stall speed for the stall
# time (the server may also simply stop sending).
set(NOMARI_UPDATE_MAX_MANIFEST_BYTES "1048576" CACHE STRING "The largest update manifest accepted, in bytes")
set(NOMARI_UPDATE_MAX_ARCHIVE_BYTES "1073741824" CACHE STRING "The largest update archive accepted, in bytes")
set(NOMARI_UPDATE_STALL_BYTES_PER_SECOND "1024" CACHE STRING
    "An update transfer slower than this, in bytes per second, for the stall time is abandoned")
set(NOMARI_UPDATE_STALL_SECONDS "60" CACHE STRING "How long an update transfer may run below the stall speed")

# --- Checks -----------------------------------------------------------------

function(nomari_require_match name value regex what)
    if(NOT "${value}" MATCHES "${regex}")
        message(FATAL_ERROR "${name} = \"${value}\" is not ${what}")
    endif()
endfunction()

# Plain transport is accepted only towards a loopback host, and never in release.
set(_loopback "(127\\.[0-9]+\\.[0-9]+\\.[0-9]+|localhost|\\[::1\\])(:[0-9]+)?")
if(NOMARI_PROFILE STREQUAL "release")
    set(_http "https://[^/:]+(:[0-9]+)?")
    set(_ws "wss://[^/:]+(:[0-9]+)?")
else()
    set(_http "(https://[^/:]+(:[0-9]+)?|http://${_loopback})")
    set(_ws "(wss://[^/:]+(:[0-9]+)?|ws://${_loopback})")
endif()

nomari_require_match(NOMARI_SERVICE_ORIGIN "${NOMARI_SERVICE_ORIGIN}" "^${_http}$" "an allowed origin without a trailing slash")
nomari_require_match(NOMARI_WORKER_ORIGIN "${NOMARI_WORKER_ORIGIN}" "^${_ws}$" "an allowed WebSocket origin without a path")
nomari_require_match(NOMARI_OAUTH_CLIENT_ID "${NOMARI_OAUTH_CLIENT_ID}"
    "^[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]-[a-z0-9]+\\.apps\\.googleusercontent\\.com$"
    "a Google installed-application client identifier")
string(REGEX REPLACE "^[0-9]+-([a-z0-9]+)\\..*$" "\\1" _client_middle "${NOMARI_OAUTH_CLIENT_ID}")
string(LENGTH "${_client_middle}" _client_middle_length)
if(NOT _client_middle_length EQUAL 32)
    message(FATAL_ERROR "NOMARI_OAUTH_CLIENT_ID needs 32 letters and digits after the hyphen")
endif()
nomari_require_match(NOMARI_GOOGLE_AUTH_ENDPOINT "${NOMARI_GOOGLE_AUTH_ENDPOINT}" "^${_http}/o/oauth2/v2/auth$"
    "an allowed URL of an authorisation endpoint")
nomari_require_match(NOMARI_UPDATE_MANIFEST_URL "${NOMARI_UPDATE_MANIFEST_URL}" "^${_http}(/[^?#]*)?/desktop/latest\\.json$"
    "an allowed manifest URL ending in /desktop/latest.json")
string(LENGTH "${NOMARI_UPDATE_PUBKEY}" _pubkey_length)
if(NOT _pubkey_length EQUAL 152)
    message(FATAL_ERROR "NOMARI_UPDATE_PUBKEY must be the 152-character base64 text of a minisign public key file")
endif()

foreach(_limit NOMARI_UPDATE_MAX_MANIFEST_BYTES NOMARI_UPDATE_MAX_ARCHIVE_BYTES NOMARI_UPDATE_STALL_BYTES_PER_SECOND
        NOMARI_UPDATE_STALL_SECONDS)
    nomari_require_match(${_limit} "${${_limit}}" "^[1-9][0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?$"
        "a positive whole number below 10^12")
endforeach()

if(NOMARI_PROFILE STREQUAL "release")
    set(NOMARI_DEVELOPER_TOOLS OFF)
else()
    set(NOMARI_DEVELOPER_TOOLS ON)
endif()
set(NOMARI_DEV_SERVER_DEFAULT_URL "http://127.0.0.1:5173/")
if(NOMARI_PROFILE STREQUAL "dev")
    set(NOMARI_DEV_SERVER_URL "${NOMARI_DEV_SERVER_DEFAULT_URL}")
else()
    set(NOMARI_DEV_SERVER_URL "")
endif()
