#!/usr/bin/env bash
# Discovery at scale: N instances on one bridge, each in a network namespace of its own,
# started 50 ms apart; the time until every instance has heard every other, counted
# from the last start; the datagrams and connections of each, and each one's memory.
#
#   bench/peers.sh                 12, 50 and 100 instances (as root; needs ip netns)
#   PEERS_COUNTS="12 50" bench/peers.sh
#   PEERS_GAP_MS=50                the time between two starts
#   PEERS_WAIT_S=30                how long to wait for every instance to hear every other
#   PEERS_CORES=0,1                runs every instance on these cores only (taskset)
#   PEERS_KEEP=dir                 keeps each instance's output and errors in dir/N/
#
# Each instance is `pelican-courier receive --verbose` (no window, no display): it
# listens, answers discovery, and sends the start's notify. With --verbose it writes a
# line "Heard peer ADDRESS by HOW at SECONDS.MILLISECONDS" (the wall clock) the first
# time it hears each peer; the wall clock is the machine's, the same in every namespace,
# so the lines of all instances compare with the starts' times taken here (date).
#
# Prints one row per N: N, the time from the last start until the last first-hearing
# (the goal: every instance knowing every other within 3 s at 100), the pairs heard of
# N*(N-1), the median datagrams sent and received, those the system dropped for a full
# receive buffer (all instances together), the median TCP connections opened and taken
# per instance, the median and the largest peak memory (VmHWM) of an instance, and how
# many instances wrote anything to their standard error (the goal: none).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${PELICAN_BENCH_BUILD:-$root/build-bench}
counts=${PEERS_COUNTS:-"12 50 100"}
gap_ms=${PEERS_GAP_MS:-50}
wait_s=${PEERS_WAIT_S:-30}
pin=()
[ -n "${PEERS_CORES:-}" ] && pin=(taskset -c "$PEERS_CORES")

[ "$(id -u)" = 0 ] || { echo "bench/peers.sh needs root (ip netns)" >&2; exit 1; }
if [ ! -x "$build/pelican-courier" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target pelican-courier >/dev/null
program=$build/pelican-courier

tag=pcp$$
work=$(mktemp -d)
names=()
cleanup() {
    for pid in $(jobs -p); do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    for ns in "${names[@]}"; do ip netns delete "$ns" 2>/dev/null || true; done
    ip netns delete "$tag-hub" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

now_ms() { date +%s%3N; }
address_of() { echo "10.88.$(($1 / 250)).$(($1 % 250 + 1))"; }

# The pairs (instance, other instance) heard so far: each instance's lines of the others.
heard_pairs() {
    local total=0 i
    for i in $(seq 1 "$1"); do
        local own
        own=$(address_of "$i")
        total=$((total + $(awk -v own="$own" '/^Heard peer / && $3 != own && $3 ~ /^10\.88\./ {print $3}' \
            "$work/$i/out" 2>/dev/null | sort -u | wc -l)))
    done
    echo "$total"
}

median() { sort -n | awk '{a[NR]=$1} END {if (NR == 0) print 0; else print a[int((NR + 1) / 2)]}'; }

run_one_count() {
    local n=$1
    names=()
    ip netns add "$tag-hub"
    ip -n "$tag-hub" link add br0 type bridge
    # No querier on this segment: snooping would stop the group's datagrams.
    ip -n "$tag-hub" link set br0 type bridge mcast_snooping 0
    ip -n "$tag-hub" link set br0 up
    for i in $(seq 1 "$n"); do
        local ns=$tag-$i
        names+=("$ns")
        ip netns add "$ns"
        ip link add "v$tag$i" type veth peer name eth0 netns "$ns"
        ip link set "v$tag$i" netns "$tag-hub"
        ip -n "$tag-hub" link set "v$tag$i" master br0 up
        ip -n "$ns" addr add "$(address_of "$i")/16" dev eth0
        ip -n "$ns" link set eth0 up
        ip -n "$ns" link set lo up
        mkdir -p "$work/$i/home" "$work/$i/run" "$work/$i/store"
        chmod 700 "$work/$i/run"
    done
    local pids=() last_start=0
    for i in $(seq 1 "$n"); do
        last_start=$(now_ms)
        env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS -u XDG_CONFIG_HOME -u XDG_CACHE_HOME \
            -u XDG_DATA_HOME HOME="$work/$i/home" XDG_RUNTIME_DIR="$work/$i/run" \
            DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent ip netns exec "$tag-$i" "${pin[@]}" "$program" receive --verbose --store "$work/$i/store" \
            >"$work/$i/out" 2>"$work/$i/err" &
        pids+=($!)
        sleep "$(awk -v g="$gap_ms" 'BEGIN {print g / 1000}')"
    done
    local want=$((n * (n - 1))) heard=0 deadline=$(( $(now_ms) + wait_s * 1000 ))
    while [ "$(now_ms)" -lt "$deadline" ]; do
        heard=$(heard_pairs "$n")
        [ "$heard" -ge "$want" ] && break
        sleep 0.2
    done
    local last_heard
    last_heard=$(cat "$work"/*/out | awk '/^Heard peer /{sub(/\./, "", $NF); print $NF}' | sort -n | tail -1)
    local memory=() sent=() received=() opened=() taken=() overflowed=0
    for i in $(seq 1 "$n"); do
        local pid=${pids[$((i - 1))]}
        memory+=("$(awk '/^VmHWM/{print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)")
        local stats
        # A namespace's counters start at zero: absolute values, no history file.
        stats=$(ip netns exec "$tag-$i" nstat -asz 2>/dev/null || true)
        sent+=("$(awk '$1=="UdpOutDatagrams"{print $2}' <<<"$stats")")
        received+=("$(awk '$1=="UdpInDatagrams"{print $2}' <<<"$stats")")
        opened+=("$(awk '$1=="TcpActiveOpens"{print $2}' <<<"$stats")")
        taken+=("$(awk '$1=="TcpPassiveOpens"{print $2}' <<<"$stats")")
        overflowed=$((overflowed + $(awk '$1=="UdpRcvbufErrors"{print $2}' <<<"$stats")))
    done
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    local complaining=0
    for i in $(seq 1 "$n"); do [ -s "$work/$i/err" ] && complaining=$((complaining + 1)); done
    printf '| %d | %s ms | %d of %d | %s / %s | %d | %s / %s | %s / %s KiB | %d |\n' "$n" \
        "$(( ${last_heard:-0} - last_start ))" "$heard" "$want" \
        "$(printf '%s\n' "${sent[@]}" | median)" "$(printf '%s\n' "${received[@]}" | median)" "$overflowed" \
        "$(printf '%s\n' "${opened[@]}" | median)" "$(printf '%s\n' "${taken[@]}" | median)" \
        "$(printf '%s\n' "${memory[@]}" | median)" "$(printf '%s\n' "${memory[@]}" | sort -n | tail -1)" \
        "$complaining"
    for ns in "${names[@]}"; do ip netns delete "$ns"; done
    names=()
    ip netns delete "$tag-hub"
    if [ -n "${PEERS_KEEP:-}" ]; then mkdir -p "$PEERS_KEEP/$n" && cp -r "$work"/. "$PEERS_KEEP/$n"; fi
    rm -rf "${work:?}"/*
}

echo "| instances | last start to last first-hearing | pairs heard | datagrams sent / received (median) | datagrams dropped, receive buffer full (all) | connections opened / taken (median) | peak memory (median / largest) | instances writing to standard error |"
echo "|---|---|---|---|---|---|---|---|"
for n in $counts; do run_one_count "$n"; done
