# Runs the tests and the demo check in a network namespace of their own in which only loopback
# (127.0.0.1, ::1) exists, so that nothing they start can reach another host (a controller
# without its line's settings connects to the PLC's default private-range address). Source it,
# then call loopback_setup once: LOOPBACK holds the command prefix that runs a command in such a
# namespace, and stays empty, with a line saying so, where none can be made here (unshare --net
# needs root or a user namespace; the loopback device is raised with iproute2's ip).
# shellcheck shell=bash
LOOPBACK=()
loopback_setup() {
  LOOPBACK=()
  if unshare --net sh -c 'ip link set lo up' >/dev/null 2>&1; then
    LOOPBACK=(unshare --net sh -c 'ip link set lo up || exit 125; exec "$@"' loopback-only)
    echo "== network: a namespace of its own with loopback only (unshare --net)"
  else
    echo "== network: NO NAMESPACE - unshare --net cannot create one here; the tests run with this machine's network"
  fi
}
