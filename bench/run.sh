#!/usr/bin/env bash
# The transfer benchmark: the program's sender and receiver (one process each, on
# loopback, data on tmpfs) against cat|nc, tar|nc and cp -r on the same data in the
# same run, with hyperfine; then the peak memory of each side and the system calls per
# small file of each side (strace -c).
#
#   bench/run.sh            all cases
#   PELICAN_BENCH_QUICK=1   fewer runs, for trying things out
#
# Cases: (a) one 1 GiB file, (b) 10,000 files of 1 KiB in 100 folders, (c) 200 files of
# 5 MiB. The program binds port 2904, so nothing else may listen there; the script runs
# everything one after another and leaves no listener behind.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${PELICAN_BENCH_BUILD:-$root/build-bench}
quick=${PELICAN_BENCH_QUICK:-}

need() { command -v "$1" >/dev/null 2>&1; }

# Everything runs in a network namespace of its own where that can be made (root and
# iproute2): nothing else then meets the benchmark on its ports.
if [ -z "${PELICAN_BENCH_NETNS:-}" ] && [ "$(id -u)" = 0 ] && need ip; then
    ns=pelican-bench-$$
    ip netns add "$ns"
    ip netns exec "$ns" ip link set lo up
    status=0
    PELICAN_BENCH_NETNS=$ns ip netns exec "$ns" "$0" "$@" || status=$?
    ip netns delete "$ns"
    exit $status
fi
as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }
if [ ! -x /usr/bin/time ]; then as_root apt-get install -y time >/dev/null; fi
for tool in hyperfine nc strace python3; do
    need "$tool" || { echo "bench: $tool is missing (apt-get install hyperfine netcat-openbsd strace python3)" >&2; exit 1; }
done
if grep -q ':0B58 00000000:0000 0A' /proc/net/tcp; then
    echo "bench: something listens on port 2904 already; stop it first" >&2
    exit 1
fi

echo "== building a release build in $build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELICAN_TESTS=OFF -DPELICAN_BENCH=ON >/dev/null
cmake --build "$build" --target pelican-bench-peer >/dev/null
peer=$build/bench/pelican-bench-peer

work=$(mktemp -d /dev/shm/pelican-bench.XXXXXX)
cleanup() {
    if [ -n "${PELICAN_BENCH_KEEP:-}" ]; then echo "bench: kept $work"; return; fi
    # Only what this script started: the peers of a run that was interrupted.
    jobs -p | xargs -r kill 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export QT_QPA_PLATFORM=offscreen HOME=$work/home
export XDG_CONFIG_HOME=$work/home/config XDG_CACHE_HOME=$work/home/cache
# Each side has a runtime folder of its own, as two instances on two machines would.
mkdir -p "$work/runtime-receive" "$work/runtime-send" "$HOME" && chmod 700 "$work/runtime-receive" "$work/runtime-send"

echo "== making the data in $work"
src=$work/src
mkdir -p "$src/a" "$src/b" "$src/c" "$src/s1" "$src/s1000" "$src/h"
head -c 1G /dev/urandom >"$src/a/big.bin"
python3 - "$src" <<'EOF'
import os, sys
src = sys.argv[1]
def files(top, folders, per_folder, size, random_bytes):
    block = os.urandom(size) if not random_bytes else None
    for f in range(folders):
        folder = os.path.join(top, "folder%03d" % f) if folders > 1 else top
        os.makedirs(folder, exist_ok=True)
        for i in range(per_folder):
            with open(os.path.join(folder, "file%05d.dat" % i), "wb") as out:
                out.write(os.urandom(size) if random_bytes else block)
files(os.path.join(src, "b", "tree"), 100, 100, 1024, True)
files(os.path.join(src, "c", "tree"), 1, 200, 5 * 1024 * 1024, True)
files(os.path.join(src, "s1", "tree"), 1, 1, 1024, True)
files(os.path.join(src, "s1000", "tree"), 10, 100, 1024, True)
files(os.path.join(src, "h", "tree"), 1000, 100, 0, False)
EOF

# Waits until something listens on the port (read from /proc/net/tcp, so the wait
# itself starts no process and touches no connection).
cat >"$work/lib.sh" <<'EOF'
wait_listen() {
    local hex
    hex=$(printf ':%04X' "$1")
    while :; do
        while read -r _ local _ state _; do
            [[ $local == *"$hex" && $state == 0A ]] && return 0
        done </proc/net/tcp
    done
}
EOF
# ours.sh DST SRC...: one receiving and one sending instance. TIME_RECV / TIME_SEND:
# optional wrappers (peak memory, strace).
cat >"$work/ours.sh" <<EOF
source "$work/lib.sh"
dst=\$1; shift
paths=\$(IFS=:; echo "\$*")
XDG_RUNTIME_DIR=$work/runtime-receive PELICAN_BENCH_ROLE=receive PELICAN_BENCH_STORE=\$dst \${TIME_RECV:-} "$peer" &
receiver=\$!
wait_listen 2904
XDG_RUNTIME_DIR=$work/runtime-send PELICAN_BENCH_ROLE=send PELICAN_BENCH_PATHS=\$paths \${TIME_SEND:-} "$peer"
wait \$receiver
EOF
cat >"$work/catnc.sh" <<EOF
source "$work/lib.sh"
nc -l 127.0.0.1 2905 >"\$1/big.bin" &
receiver=\$!
wait_listen 2905
cat "\$2" | nc -N 127.0.0.1 2905
wait \$receiver
EOF
cat >"$work/tarnc.sh" <<EOF
source "$work/lib.sh"
nc -l 127.0.0.1 2905 | tar xf - -C "\$1" &
receiver=\$!
wait_listen 2905
tar cf - -C "\$(dirname "\$2")" "\$(basename "\$2")" | nc -N 127.0.0.1 2905
wait \$receiver
EOF

dst=$work/dst
runs_of() { if [ -n "$quick" ]; then echo 3; else echo "$1"; fi; }
compare() {  # case peer runs ours-source peer-command
    local name=$1 peername=$2 runs=$3 source=$4 command=$5
    hyperfine --style none --warmup 1 --runs "$runs" \
        --prepare "rm -rf '$dst'; mkdir -p '$dst'" \
        --export-json "$work/$name-$peername.json" \
        -n ours "bash '$work/ours.sh' '$dst' '$source'" \
        -n "$peername" "$command" >/dev/null
    echo "   $name: ours vs $peername done"
}

echo "== timing (hyperfine)"
# What every batch costs whatever it holds: two processes that start (the toolkit, its
# fonts), a listener, a connection: one file of 1 KiB. Taken first, before the large
# cases leave the machine busy reclaiming memory.
hyperfine --style none --warmup 1 --runs "$(runs_of 15)" --prepare "rm -rf '$dst'; mkdir -p '$dst'" \
    --export-json "$work/s1-ours.json" -n ours "bash '$work/ours.sh' '$dst' '$src/s1/tree'" >/dev/null
compare a "cat|nc" "$(runs_of 7)" "$src/a/big.bin" "bash '$work/catnc.sh' '$dst' '$src/a/big.bin'"
compare a "cp" "$(runs_of 7)" "$src/a/big.bin" "cp -r '$src/a/big.bin' '$dst/'"
compare b "tar|nc" "$(runs_of 15)" "$src/b/tree" "bash '$work/tarnc.sh' '$dst' '$src/b/tree'"
compare b "cp" "$(runs_of 15)" "$src/b/tree" "cp -r '$src/b/tree' '$dst/'"
compare c "tar|nc" "$(runs_of 7)" "$src/c/tree" "bash '$work/tarnc.sh' '$dst' '$src/c/tree'"
compare c "cp" "$(runs_of 7)" "$src/c/tree" "cp -r '$src/c/tree' '$dst/'"

echo "== peak memory (/usr/bin/time)"
memory() {  # case source
    rm -rf "$dst"; mkdir -p "$dst"
    TIME_RECV="/usr/bin/time -f %M -o $work/mem-$1-receive" \
    TIME_SEND="/usr/bin/time -f %M -o $work/mem-$1-send" bash "$work/ours.sh" "$dst" "$2"
}
memory a "$src/a/big.bin"
memory b "$src/b/tree"
memory c "$src/c/tree"
memory h "$src/h/tree"
if ! diff -r -q "$src/h/tree" "$dst/tree" >/dev/null; then echo "bench: case h arrived different" >&2; exit 1; fi

echo "== system calls (strace -c -f)"
syscalls() {  # name source
    rm -rf "$dst"; mkdir -p "$dst"
    TIME_RECV="strace -c -f -o $work/strace-$1-receive" \
    PELICAN_BENCH_POLL_MS=50 TIME_SEND="strace -c -f -o $work/strace-$1-send" bash "$work/ours.sh" "$dst" "$2"
}
syscalls s1 "$src/s1/tree"
syscalls s1000 "$src/s1000/tree"
if ! diff -r -q "$src/s1000/tree" "$dst/tree" >/dev/null; then echo "bench: case s1000 arrived different" >&2; exit 1; fi

# The last run of each case left its copy: check it against the source.
rm -rf "$dst"; mkdir -p "$dst"
bash "$work/ours.sh" "$dst" "$src/b/tree"
diff -r -q "$src/b/tree" "$dst/tree" >/dev/null || { echo "bench: case b arrived different" >&2; exit 1; }

python3 - "$work" <<'EOF'
import json, os, re, sys
work = sys.argv[1]
cases = {
    "a": ("one 1 GiB file", 1 << 30, 1),
    "b": ("10,000 files of 1 KiB in 100 folders", 10000 * 1024, 10000),
    "c": ("200 files of 5 MiB", 200 * 5 << 20, 200),
}
goals = {("a", "cat|nc"): 0.8, ("a", "cp"): 1.1, ("b", "tar|nc"): 1.0, ("c", "tar|nc"): 0.8, ("c", "cp"): 1.1}
def median(path, name):
    for result in json.load(open(path))["results"]:
        if result["command"] == name:
            return result["median"]
print()
print("%-4s %-8s %10s %10s %10s %12s %8s" % ("case", "command", "median s", "MB/s", "files/s", "ours/peer", "goal"))
for case, (title, size, count) in cases.items():
    print("(%s) %s" % (case, title))
    for peer in ("cat|nc", "tar|nc", "cp"):
        path = os.path.join(work, "%s-%s.json" % (case, peer))
        if not os.path.exists(path):
            continue
        ours, theirs = median(path, "ours"), median(path, peer)
        ratio = ours / theirs
        goal = goals.get((case, peer))
        verdict = "" if goal is None else ("<= %.1f %s" % (goal, "met" if ratio <= goal else "MISSED"))
        for name, t in (("ours", ours), (peer, theirs)):
            print("     %-8s %10.3f %10.0f %10.0f" % (name, t, size / t / 1e6, count / t))
        print("     %-8s %43s %8.2f  %s" % ("", "", ratio, verdict))
print()
print("a batch of one file of 1 KiB (the fixed cost of starting both sides): %.3f s"
      % median(os.path.join(work, "s1-ours.json"), "ours"))
print()
print("peak memory (MiB)     sender   receiver")
for case, title in (("a", "one 1 GiB file"), ("b", "10,000 small files"), ("c", "200 files of 5 MiB"), ("h", "100,000 empty files")):
    mem = {side: int(open(os.path.join(work, "mem-%s-%s" % (case, side))).read().split()[-1]) / 1024
           for side in ("send", "receive")}
    print("  (%s) %-18s %7.1f %9.1f" % (case, title, mem["send"], mem["receive"]))
def calls(name, side):
    text = open(os.path.join(work, "strace-%s-%s" % (name, side))).read()
    return int(re.search(r"^100\.00\s+\S+\s+\S+\s+(\d+)", text, re.M).group(1))
def calls_by_name(name, side):
    counts = {}
    for line in open(os.path.join(work, "strace-%s-%s" % (name, side))):
        fields = line.split()
        if len(fields) >= 5 and re.match(r"^\d+\.\d+$", fields[0]) and fields[-1] != "total":
            counts[fields[-1]] = int(fields[3])
    return counts
print()
print("system calls per small file (1,000 files of 1 KiB, less a batch of 1 file)")
for side, goal in (("send", 6), ("receive", 5)):
    per = (calls("s1000", side) - calls("s1", side)) / 999
    print("  %-8s %6.2f   total %6d   goal <= %d %s" % (side, per, calls("s1000", side), goal, "met" if per <= goal else "MISSED"))
    many, one = calls_by_name("s1000", side), calls_by_name("s1", side)
    parts = sorted(((many[k] - one.get(k, 0)) / 999, k) for k in many)
    print("           " + ", ".join("%s %.2f" % (k, v) for v, k in reversed(parts) if v >= 0.05))
EOF
