#!/usr/bin/env bash
# Runs a command in the environment the tests need: a private session D-Bus with the accessibility bus,
# an unlocked throw-away keyring, a private PulseAudio with a null sink and source, and the offscreen Qt
# platform.
# Usage: scripts/test-env.sh <command...>
set -uo pipefail

if [ -z "${OVALIN_IN_TEST_ENV:-}" ]; then
  export OVALIN_IN_TEST_ENV=1
  exec dbus-run-session -- "$0" "$@"
fi

work="$(mktemp -d /tmp/ovalin-test-env.XXXXXX)"
chmod 700 "$work"
export XDG_RUNTIME_DIR="$work/run"
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
unset DISPLAY WAYLAND_DISPLAY

cleanup() {
  [ -n "${PULSE_STARTED:-}" ] && pulseaudio --kill >/dev/null 2>&1
  [ -n "${KEYRING_PID:-}" ] && kill "$KEYRING_PID" >/dev/null 2>&1
  [ -n "${A11Y_BUS_PID:-}" ] && kill "$A11Y_BUS_PID" >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

# The desktop's accessibility bus, where screen readers find the programs: its launcher (with the bus
# itself at once) on the session bus; the registry of programs starts on it when first asked. No screen
# reader runs, so a program read here is started with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1.
if [ -x /usr/libexec/at-spi-bus-launcher ]; then
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  A11Y_BUS_PID=$!
  for _ in $(seq 1 100); do
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
      >/dev/null 2>&1 && break
    sleep 0.1
  done
fi

# A throw-away keyring, unlocked with a password fed on stdin.
if command -v gnome-keyring-daemon >/dev/null 2>&1; then
  out="$(printf 'ovalin-test\n' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)"
  if [ -n "$out" ]; then
    eval "export $(echo "$out" | tr '\n' ' ')" 2>/dev/null || true
    KEYRING_PID="${GNOME_KEYRING_PID:-}"
    export OVALIN_TEST_KEYRING=1
  elif [ -S "$XDG_RUNTIME_DIR/keyring/control" ]; then
    # With XDG_RUNTIME_DIR set the daemon uses its default socket and prints nothing.
    export OVALIN_TEST_KEYRING=1
  fi
fi

# A private sound server with devices that accept and produce silence.
if command -v pulseaudio >/dev/null 2>&1; then
  if pulseaudio --daemonize=yes --exit-idle-time=-1 --disallow-exit -n \
      --load="module-native-protocol-unix" \
      --load="module-null-sink sink_name=ovalin_null" \
      --load="module-null-source source_name=ovalin_null_source" >/dev/null 2>&1; then
    PULSE_STARTED=1
    for _ in $(seq 1 50); do
      pactl info >/dev/null 2>&1 && break
      sleep 0.1
    done
    if pactl info >/dev/null 2>&1; then
      pactl set-default-sink ovalin_null >/dev/null 2>&1
      pactl set-default-source ovalin_null_source >/dev/null 2>&1
      export OVALIN_TEST_AUDIO=1
    fi
  fi
fi

"$@"
exit $?
