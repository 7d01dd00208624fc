#!/bin/sh
# Plays the user's browser for the program under test. Every URL it is asked
# to open is appended to $NOMARI_E2E_BROWSER_LOG. A URL of the sandbox's
# consent page is answered the way a user would: pick the account in
# $NOMARI_E2E_ACCOUNT and press Allow (or Deny when $NOMARI_E2E_DECISION is
# "deny"), following the redirect to the program's loopback listener.
url="$1"
printf '%s\n' "$url" >> "$NOMARI_E2E_BROWSER_LOG"
case "$url" in
  http://127.0.0.1:8787/o/oauth2/v2/auth\?*)
    query="${url#*\?}"
    decision="${NOMARI_E2E_DECISION:-allow}"
    curl -s -o /dev/null "$url"
    curl -s -L --max-time 20 -o "$NOMARI_E2E_BROWSER_LOG.page" \
      "http://127.0.0.1:8787/o/oauth2/v2/auth/decide?$query&account=$NOMARI_E2E_ACCOUNT&decision=$decision" &
    ;;
esac
exit 0
