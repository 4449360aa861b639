#!/usr/bin/env bash
# Runs a command on a private session bus with its own Secret Service, so that no test ever
# reaches the learner's keyring.
#   with-private-keyring.sh unlocked -- cmd...   gnome-keyring-daemon, login keyring unlocked
#   with-private-keyring.sh absent -- cmd...     a bus on which nothing owns the Secret Service
# The command sees LUMARO_TEST_SECRET_SERVICE (unlocked/absent) and, with a keyring,
# LUMARO_TEST_KEYRING_PASSWORD (to unlock it again after a test locked it).
set -euo pipefail
mode="$1"; shift
[[ "${1:-}" == "--" ]] && shift

if [[ -z "${LUMARO_PRIVATE_BUS:-}" ]]; then
  scratch="$(mktemp -d)"
  trap 'rm -rf "$scratch"' EXIT
  mkdir -m 0700 "$scratch/home" "$scratch/runtime" "$scratch/services"
  # Only the services folder above: nothing on this bus is started on demand (not even the
  # keyring that is installed system-wide), so "absent" really is absent.
  cat >"$scratch/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$scratch/runtime</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$scratch/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
  export HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/data" XDG_CONFIG_HOME="$scratch/home/config" \
         XDG_CACHE_HOME="$scratch/home/cache" XDG_RUNTIME_DIR="$scratch/runtime" LUMARO_PRIVATE_BUS=1
  unset DISPLAY WAYLAND_DISPLAY GNOME_KEYRING_CONTROL SSH_AUTH_SOCK
  # No exec: the trap removes the scratch folder once the bus session ends.
  dbus-run-session --config-file="$scratch/bus.conf" -- "$0" "$mode" -- "$@"
  exit $?
fi

export LUMARO_TEST_SECRET_SERVICE="$mode"
case "$mode" in
  unlocked)
    export LUMARO_TEST_KEYRING_PASSWORD="lumaro-test-keyring"
    # Creates the login keyring with this password (it is the default collection) and unlocks it.
    printf '%s' "$LUMARO_TEST_KEYRING_PASSWORD" \
      | gnome-keyring-daemon --daemonize --unlock --components=secrets >/dev/null
    # Up to 10 s for the daemon to take its name, longer where the tests' waits are scaled.
    for _ in $(seq $((100 * ${LUMARO_WAIT_SCALE:-1}))); do
      dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true && break
      sleep 0.1
    done
    ;;
  absent) ;;
  *) echo "with-private-keyring: unknown mode $mode" >&2; exit 2 ;;
esac
status=0
"$@" || status=$?
# The bus ends with this script; the keyring daemon goes with it.
exit "$status"
