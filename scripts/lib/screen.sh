# shellcheck shell=bash
# Pieces the screenshot scripts share: network namespaces with loopback up, X servers
# (Xvfb) and programs started inside them, fresh HOME and XDG directories, and one
# clean-up that ends only what was started here, by process id, deletes the namespaces
# and removes the temporary directories. Source it from a script run with `set -euo
# pipefail` from the repository's top folder, then call screen_init first.
#
# Globals a caller may read: sudo ("" for root, else "sudo"), screen_pid (the id of the
# last process screen_background started), screen_env (the command start of a fresh
# environment, see screen_fresh_env).

screen_pids=()
screen_namespaces=()
screen_directories=()

# Sets sudo, installs what scripts/install-deps.sh lists when missing, and makes
# screen_cleanup run when the script exits, however it exits.
screen_init() {
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  scripts/install-deps.sh
  trap screen_cleanup EXIT
}

# Installs x11-utils when xdpyinfo or xwininfo is missing: screen_start_x waits for the
# server with the one, screen_start_program for the window with the other.
screen_need_x11_utils() {
  if ! command -v xwininfo >/dev/null || ! command -v xdpyinfo >/dev/null; then
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends x11-utils
  fi
}

# Builds into build directory $1 when it holds no program yet, and sets program to the
# program's absolute path.
screen_build_program() {
  [ -x "$1/pelican-courier" ] || scripts/build.sh "$1"
  # shellcheck disable=SC2034 # read by the caller
  program=$(realpath "$1/pelican-courier")
}

# Ends the processes started through screen_background (the latest first) by their ids,
# waits for them, deletes the namespaces made by screen_namespace and removes the
# directories given to screen_remove_at_exit. Never fails.
screen_cleanup() {
  local i
  for ((i = ${#screen_pids[@]} - 1; i >= 0; i--)); do $sudo kill "${screen_pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  for i in "${screen_namespaces[@]}"; do $sudo ip netns del "$i" 2>/dev/null || true; done
  for i in "${screen_directories[@]}"; do rm -rf "$i"; done
}

# Has screen_cleanup remove directory $1 (a temporary one of the script's).
screen_remove_at_exit() {
  screen_directories+=("$1")
}

# Makes network namespace $1 with loopback up; screen_cleanup deletes it.
screen_namespace() {
  $sudo ip netns add "$1"
  screen_namespaces+=("$1")
  $sudo ip -n "$1" link set lo up
}

# Runs command $2... in namespace $1, in the foreground.
screen_in() {
  local ns=$1
  shift
  $sudo ip netns exec "$ns" "$@"
}

# Starts command $3... in namespace $1 in the background, its output going to file $2.
# Sets screen_pid to its id, which screen_cleanup ends: "ip netns exec" runs its command
# in its own place, so the id is the command's own (a backgrounded shell function would
# give that of a subshell).
screen_background() {
  local ns=$1 log=$2
  shift 2
  $sudo ip netns exec "$ns" "$@" >"$log" 2>&1 &
  screen_pid=$!
  screen_pids+=("$screen_pid")
}

# Prints the first X display number, from $1 on (default 90), that no X server holds.
screen_free_display() {
  local d=${1:-90}
  while [ -e "/tmp/.X$d-lock" ] || [ -e "/tmp/.X11-unix/X$d" ]; do d=$((d + 1)); done
  echo "$d"
}

# Starts Xvfb in namespace $1 on display $2 with a screen of size $3 (WIDTHxHEIGHT),
# logging to $4/xvfb-$2.log, and returns once it answers; ends the script when it does
# not answer within 10 seconds.
screen_start_x() {
  local ns=$1 display=$2
  screen_background "$ns" "$4/xvfb-$display.log" Xvfb ":$display" -screen 0 "${3}x24" -nolisten tcp
  for _ in $(seq 100); do
    screen_in "$ns" xdpyinfo -display ":$display" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "Xvfb :$display did not start" >&2
  cat "$4/xvfb-$display.log" >&2
  exit 1
}

# Makes the fresh HOME $1 with the XDG folders config, cache, data and runtime (private)
# and the further folders $2... below it, and sets screen_env to the start of a command
# that runs with only PATH, that HOME and those XDG directories in its environment.
screen_fresh_env() {
  local home=$1 d
  shift
  mkdir -p "$home"/{config,cache,data,runtime}
  for d in "$@"; do mkdir -p "$home/$d"; done
  chmod 700 "$home/runtime"
  screen_env=(env -i PATH="$PATH" HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
    XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/runtime")
}

# Starts program $4 in namespace $1 on display $2 with HOME $3, made as screen_fresh_env
# makes it (what a caller put there before stays), logging to $3/program.log, and
# returns once its window "Pelican Courier" shows; ends the script when the program ends
# first or no window shows within 30 seconds. screen_pid is the program's id.
screen_start_program() {
  local ns=$1 display=$2 home=$3 app
  screen_fresh_env "$home"
  screen_background "$ns" "$home/program.log" "${screen_env[@]}" DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$4"
  app=$screen_pid
  for _ in $(seq 150); do
    screen_in "$ns" xwininfo -display ":$display" -name "Pelican Courier" >/dev/null 2>&1 && return 0
    $sudo kill -0 "$app" 2>/dev/null || {
      echo "the program ended before its window showed" >&2
      cat "$home/program.log" >&2
      exit 1
    }
    sleep 0.2
  done
  echo "no window appeared on :$display" >&2
  exit 1
}

# Writes the whole screen of display $2 in namespace $1 to picture file $3.
screen_grab() {
  screen_in "$1" import -display ":$2" -window root "$3"
}
