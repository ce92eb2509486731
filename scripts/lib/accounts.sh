# Whether the tests can run processes of other Unix accounts beside a lock folder of their own
# (testing/accounts.h: root, a private mount namespace, nsenter and setpriv, group firebird).
# Source it, then call accounts_check once: it prints a line saying so, and ACCOUNTS_REASON holds
# why not (empty when they can).
# shellcheck shell=bash
ACCOUNTS_REASON=""
accounts_check() {
  ACCOUNTS_REASON=""
  local t
  if [ "$(id -u)" -ne 0 ]; then
    ACCOUNTS_REASON="the tests do not run as root"
  elif ! getent group firebird >/dev/null; then
    ACCOUNTS_REASON="there is no group firebird"
  else
    for t in unshare nsenter setpriv; do
      command -v "$t" >/dev/null || { ACCOUNTS_REASON="$t is missing"; break; }
    done
    if [ -z "$ACCOUNTS_REASON" ] && ! unshare --mount --propagation private true >/dev/null 2>&1; then
      ACCOUNTS_REASON="no private mount namespace (unshare --mount)"
    fi
  fi
  if [ -z "$ACCOUNTS_REASON" ]; then
    echo "== accounts: the tests of several Unix accounts on one database switch accounts (setpriv) beside a lock folder of their own"
  else
    echo "== accounts: NO ACCOUNT SWITCH - $ACCOUNTS_REASON; the tests of several Unix accounts on one database are skipped"
  fi
}
