#!/usr/bin/env bash
# The transfer benchmark: the program's sender and receiver (on loopback, data on tmpfs)
# against tar|nc and cp -r on the same data in the same run, with hyperfine; then the
# peak memory of each side and the system calls per small file of each side, new and
# replacing one of its name (strace -c). It ends with one table of medians and ratios
# (ours / peer).
#
#   bench/run.sh              every case, 10 runs each (15 for the one-file batch)
#   BENCH_RUNS=3 bench/run.sh the same cases with 3 runs each, for a quick look
#   BENCH_CORES=4,5           the two cores of the 2-core rows (default: the first two
#                             this process may use)
#   BENCH_SAVE=file           also writes the table's medians to file (JSON)
#   BENCH_BEFORE=file         sets a column beside ours: its ratio to that earlier run's
#                             median (BENCH_SAVE of a run on the code before a change)
#   BENCH_AGAINST=dir         times a second build's headless peer (dir/bench/, e.g. of
#                             the code before a change) beside ours in every timing of
#                             ours, so that whatever else the machine does falls on both
#                             alike; the column then gives ours against it
#   BENCH_CASES=cold          only the command line's cold start (k), with its data alone
#                             (default: all, every case)
#
# Cases: (1) one file of 1 KiB, the fixed cost of a batch; (a) one 1 GiB file; (b) 10,000
# files of 1 KiB in 100 folders; (c) 200 files of 5 MiB; (d) 100,000 files of 100 B in
# 1,000 folders. Each is taken with both of our processes started per batch (cold) and
# with the receiver already running, batch after batch, as a user has it (running); (b)
# and (c) again with every process of both sides, ours and the peers', on two cores.
# For (b) and (d) the receiver is also timed alone: the running receiver fed, by nc, the
# stream the sender sent once, against a local tar -x of the same tree from a tar file.
# (r) Every case is sent again to the running receiver over the copy it left, so that
# every file is replaced, beside the same batch sent fresh. (e) The small-file cases (1),
# (b) and (d) again, fresh and replaced, into an ext4 file system on a loop image, where
# a rename over an existing file starts the new file's writeback (as root only; skipped
# with a message when no loop device can be had). (k) The command line's cold start:
# `pelican-courier send --to 127.0.0.1 FILE` of the 1 KiB file as a whole process, into
# a `pelican-courier receive` started once, against `tar -c FILE | nc -N` into an
# `nc -l | tar -x` listener that hyperfine's --prepare starts afresh for each run.
# After each case's runs the program's copy is compared with the source byte for byte.
# Discovery among many instances has a bench of its own: bench/peers.sh (docs/bench.md).
#
# Everything runs in a network namespace of its own (ip netns as root, else an
# unprivileged user and network namespace); without one the bench does not run. As root
# it also runs in a mount namespace of its own, so the loop image's mount is seen by no
# one else and goes with the bench whatever ends it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${PELICAN_BENCH_BUILD:-$root/build-bench}

need() { command -v "$1" >/dev/null 2>&1; }

if [ -z "${PELICAN_BENCH_NETNS:-}" ]; then
    if [ "$(id -u)" = 0 ] && need ip; then
        ns=pelican-bench-$$
        ip netns add "$ns"
        trap 'ip netns delete "$ns"' EXIT
        ip netns exec "$ns" ip link set lo up
        status=0
        PELICAN_BENCH_NETNS=$ns ip netns exec "$ns" unshare -m --propagation private "$0" "$@" || status=$?
        exit $status
    fi
    if unshare -rn true 2>/dev/null; then
        exec env PELICAN_BENCH_NETNS=user unshare -rn sh -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
    fi
    echo "bench: needs a network namespace of its own (root with iproute2, or unprivileged user namespaces)" >&2
    exit 1
fi
as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }
if [ ! -x /usr/bin/time ]; then as_root apt-get install -y time >/dev/null; fi
for tool in hyperfine nc strace python3 ss taskset tar; do
    need "$tool" || { echo "bench: $tool is missing (apt-get install hyperfine netcat-openbsd strace python3 iproute2)" >&2; exit 1; }
done
if [ -n "$(ss -Hltn 'sport = :2904')" ]; then
    echo "bench: something listens on port 2904 already; stop it first" >&2
    exit 1
fi

cases=${BENCH_CASES:-all}
case $cases in all | cold) ;; *) echo "bench: BENCH_CASES is all or cold, not $cases" >&2; exit 1 ;; esac
runs=${BENCH_RUNS:-}
[ -z "${PELICAN_BENCH_QUICK:-}" ] || runs=${runs:-3}
runs_of() { echo "${runs:-$1}"; }
cores=${BENCH_CORES:-$(python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0))[:2])))')}

echo "== building a release build in $build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELICAN_TESTS=OFF -DPELICAN_BENCH=ON >/dev/null
cmake --build "$build" --target pelican-bench-peer pelican-bench-listen-wait pelican-courier >/dev/null
peer=$build/bench/pelican-bench-peer
command_line=$build/pelican-courier
other=
if [ -n "${BENCH_AGAINST:-}" ]; then
    other=$(cd "$BENCH_AGAINST" && pwd)/bench/pelican-bench-peer
    [ -x "$other" ] || { echo "bench: no $other" >&2; exit 1; }
fi
# The peer that the running rows time (the other build's beside ours), and the suffix of
# its results' names.
use=$peer tag=

# The data and one copy of it: about 3.5 GiB.
if [ "$cases" = all ] && [ "$(df --output=avail -k /dev/shm | tail -1)" -lt $((4 * 1024 * 1024)) ]; then
    echo "bench: needs 4 GiB free on /dev/shm" >&2
    exit 1
fi
work=$(mktemp -d /dev/shm/pelican-bench.XXXXXX)
running_receiver=
running_sender=
command_receiver=
mounted=
cleanup() {
    # Only what this script started: a running receiver, the peers of an interrupted run,
    # the loop image's mount (its loop device goes with it).
    if [ -n "$running_receiver" ]; then kill "$running_receiver" 2>/dev/null || true; fi
    if [ -n "$running_sender" ]; then kill "$running_sender" 2>/dev/null || true; fi
    if [ -n "$command_receiver" ]; then kill "$command_receiver" 2>/dev/null || true; fi
    jobs -p | xargs -r kill 2>/dev/null || true
    if [ -n "$mounted" ]; then
        wait 2>/dev/null || true
        umount "$mounted" 2>/dev/null || umount -l "$mounted" || true
    fi
    if [ -n "${PELICAN_BENCH_KEEP:-}" ]; then echo "bench: kept $work"; return; fi
    rm -rf "$work"
}
trap cleanup EXIT
export QT_QPA_PLATFORM=offscreen HOME=$work/home
export XDG_CONFIG_HOME=$work/home/config XDG_CACHE_HOME=$work/home/cache
# Each side has a runtime folder of its own, as two instances on two machines would.
mkdir -p "$work/runtime-receive" "$work/runtime-send" "$HOME" && chmod 700 "$work/runtime-receive" "$work/runtime-send"

echo "== making the data in $work"
src=$work/src
mkdir -p "$src/a" "$src/b" "$src/c" "$src/d" "$src/s1" "$src/s1000"
[ "$cases" != all ] || head -c 1G /dev/urandom >"$src/a/big.bin"
python3 - "$src" "$cases" <<'EOF'
import os, sys
src = sys.argv[1]
def files(top, folders, per_folder, size):
    for f in range(folders):
        folder = os.path.join(top, "folder%03d" % f) if folders > 1 else top
        os.makedirs(folder, exist_ok=True)
        for i in range(per_folder):
            with open(os.path.join(folder, "file%05d.dat" % i), "wb") as out:
                out.write(os.urandom(size))
files(os.path.join(src, "s1", "tree"), 1, 1, 1024)
if sys.argv[2] == "all":
    files(os.path.join(src, "b", "tree"), 100, 100, 1024)
    files(os.path.join(src, "c", "tree"), 1, 200, 5 * 1024 * 1024)
    files(os.path.join(src, "d", "tree"), 1000, 100, 100)
    files(os.path.join(src, "s1000", "tree"), 10, 100, 1024)
EOF
declare -A sources=([s1]=$src/s1/tree [a]=$src/a/big.bin [b]=$src/b/tree [c]=$src/c/tree [d]=$src/d/tree)

# wait_listen PORT: until something listens on the port, asked of the kernel through
# netlink every millisecond by one process (bench/listen_wait.cpp), not by a shell loop
# that starts a process for every question.
mkfifo "$work/batches" "$work/sends" "$work/sent"
# Held open here, so that the running receiver's reports wait in the FIFO for whoever
# reads them next, and opening it never blocks. The same for the running sender's
# batches (one line of paths each) and its reports.
exec 8<>"$work/batches" 7<>"$work/sends" 6<>"$work/sent"
cat >"$work/lib.sh" <<EOF
wait_listen() { "$build/bench/pelican-bench-listen-wait" "\$1"; }
EOF
# ours.sh DST SRC...: one receiving and one sending instance, both started for the
# batch. TIME_RECV / TIME_SEND: optional wrappers (peak memory, strace); PEER: the other
# build's peer instead of ours (here and in running.sh).
cat >"$work/ours.sh" <<EOF
source "$work/lib.sh"
dst=\$1; shift
paths=\$(IFS=:; echo "\$*")
XDG_RUNTIME_DIR=$work/runtime-receive PELICAN_BENCH_ROLE=receive PELICAN_BENCH_STORE=\$dst \${TIME_RECV:-} "\${PEER:-$peer}" &
receiver=\$!
wait_listen 2904
XDG_RUNTIME_DIR=$work/runtime-send PELICAN_BENCH_ROLE=send PELICAN_BENCH_PATHS=\$paths \${TIME_SEND:-} "\${PEER:-$peer}"
wait \$receiver
EOF
# running.sh SRC...: one sending instance to the running receiver; done when the
# receiver reports the batch stored.
cat >"$work/running.sh" <<EOF
paths=\$(IFS=:; echo "\$*")
XDG_RUNTIME_DIR=$work/runtime-send PELICAN_BENCH_ROLE=send PELICAN_BENCH_PATHS=\$paths "\${PEER:-$peer}"
read -r -t 300 result <"$work/batches"
[ "\$result" = complete ]
EOF
# both.sh SRC...: one batch from the running sender to the running receiver, as a user
# who presses Send in a running instance has it; done when both report the batch.
cat >"$work/both.sh" <<EOF
paths=\$(IFS=:; echo "\$*")
echo "\$paths" >"$work/sends"
read -r -t 300 sent <"$work/sent"
read -r -t 300 result <"$work/batches"
[ "\$sent" = complete ] && [ "\$result" = complete ]
EOF
# alone.sh STREAM: a stream the sender sent once, fed to the running receiver by nc;
# done when the receiver reports the batch stored.
cat >"$work/alone.sh" <<EOF
nc -N 127.0.0.1 2904 <"\$1" >/dev/null
read -r -t 300 result <"$work/batches"
[ "\$result" = complete ]
EOF
cat >"$work/tarnc.sh" <<EOF
source "$work/lib.sh"
nc -l 127.0.0.1 2905 | tar xf - -C "\$1" &
receiver=\$!
wait_listen 2905
tar cf - -C "\$(dirname "\$2")" "\$(basename "\$2")" | nc -N 127.0.0.1 2905
wait \$receiver
EOF

# Where the program's copies go (dst, on tmpfs, or the loop image's ext4), the suffix
# of the results' names for it (place), and what makes it empty before a fresh run
# (fresh) and settles it before a run over an earlier copy (settle).
at() {  # dst place [settle]
    dst=$1 place=$2 settle=${3:-}
    fresh="rm -rf '$dst'; mkdir -p '$dst'${settle:+; $settle}"
}
at "$work/dst" ""
check() {  # case: the program's last copy against the source, every byte
    local name=$1 from=${sources[$1]}
    if ! diff -r -q "$from" "$dst/$(basename "$from")" >/dev/null; then
        echo "bench: case $name arrived different" >&2
        exit 1
    fi
}
cold() {  # case runs label [taskset prefix] -> json case-label (ours, tar|nc, cp, and
          # the other build's peer as "before")
    local name=$1 count=$2 label=$3 pin=${4:-} from=${sources[$1]} against=()
    [ -z "$other" ] || against=(-n before "$pin env PEER='$other' bash '$work/ours.sh' '$dst' '$from'")
    hyperfine --style none --warmup 1 --runs "$count" --prepare "$fresh" \
        --export-json "$work/$name-$label.json" \
        -n ours "$pin bash '$work/ours.sh' '$dst' '$from'" "${against[@]}" \
        -n "tar|nc" "$pin bash '$work/tarnc.sh' '$dst' '$from'" \
        -n cp "$pin cp -r '$from' '$dst/'" >/dev/null
    eval "$fresh"
    $pin bash "$work/ours.sh" "$dst" "$from"
    check "$name"
    echo "   ($name) ${pin:+on cores $cores, }${place:+on ${place#-}, }both sides started: done, copy checked"
}
rss() { awk -v k="$2:" '$1 == k { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }
capture() {  # case: the stream our sender sends for it, and a tar file of the same tree
    local name=$1 from=${sources[$1]}
    nc -l 127.0.0.1 2904 >"$work/$name.stream" </dev/null &
    local listener=$!
    (. "$work/lib.sh" && wait_listen 2904)
    XDG_RUNTIME_DIR=$work/runtime-send PELICAN_BENCH_ROLE=send PELICAN_BENCH_PATHS=$from "$peer"
    wait "$listener"
    tar cf "$work/$name.tar" -C "$(dirname "$from")" "$(basename "$from")"
}
running() {  # case runs [alone] -> json case-running and case-resend (the same batch
             # over the copy it left), and case-alone: receiving alone against tar -x;
             # the receiver's memory after its first and last batch. Results on the
             # loop image are named case-ext4-..., those of the other build's peer
             # (use, tag) ...-before.
    local name=$1 count=$2 alone=${3:-} from=${sources[$1]} batches=$(($2 + 3))
    [ -z "$alone" ] || [ -n "$tag" ] || capture "$name"
    XDG_RUNTIME_DIR=$work/runtime-receive PELICAN_BENCH_ROLE=receive PELICAN_BENCH_RUNNING=1 \
        PELICAN_BENCH_STORE=$dst "$use" >&8 &
    running_receiver=$!
    (. "$work/lib.sh" && wait_listen 2904)
    eval "$fresh"
    PEER=$use bash "$work/running.sh" "$from"
    check "$name"
    local first
    first=$(rss "$running_receiver" VmRSS)
    hyperfine --style none --warmup 1 --runs "$count" --prepare "$fresh" \
        --export-json "$work/$name$place-running$tag.json" -n ours "PEER='$use' bash '$work/running.sh' '$from'" >/dev/null
    # The same batch again and again over the copy the last one left: every file of it
    # replaced, every run.
    eval "$fresh"
    PEER=$use bash "$work/running.sh" "$from"
    hyperfine --style none --warmup 1 --runs "$count" --prepare "${settle:-true}" \
        --export-json "$work/$name$place-resend$tag.json" -n ours "PEER='$use' bash '$work/running.sh' '$from'" >/dev/null
    check "$name"
    batches=$((batches + count + 2))
    if [ "$name" = s1 ] && [ -z "$place" ]; then
        XDG_RUNTIME_DIR=$work/runtime-send PELICAN_BENCH_ROLE=send PELICAN_BENCH_RUNNING=1 "$use" <&7 >&6 &
        running_sender=$!
        hyperfine --style none --warmup 2 --runs "$count" --prepare "$fresh" \
            --export-json "$work/$name-both$tag.json" -n ours "bash '$work/both.sh' '$from'" >/dev/null
        eval "$fresh"
        bash "$work/both.sh" "$from"
        check "$name"
        kill "$running_sender"
        wait "$running_sender" 2>/dev/null || true
        running_sender=
        batches=$((batches + count + 3))
    fi
    if [ -n "$alone" ] && [ -z "$tag" ]; then
        hyperfine --style none --warmup 1 --runs "$count" --prepare "$fresh" \
            --export-json "$work/$name-alone.json" -n ours "bash '$work/alone.sh' '$work/$name.stream'" \
            -n "tar -x" "tar xf '$work/$name.tar' -C '$dst'" >/dev/null
        eval "$fresh"
        bash "$work/alone.sh" "$work/$name.stream"
        check "$name"
        batches=$((batches + count + 2))
    fi
    eval "$fresh"
    PEER=$use bash "$work/running.sh" "$from"
    check "$name"
    echo "$first $(rss "$running_receiver" VmRSS) $(rss "$running_receiver" VmHWM) $batches" >"$work/$name$place-running$tag.rss"
    kill "$running_receiver"
    wait "$running_receiver" 2>/dev/null || true
    running_receiver=
    echo "   ($name) receiver running${place:+ on ${place#-}}, fresh and replacing${tag:+, the other build}: done, copies checked"
}
running_both() {  # as running, then the same with the other build's peer, if any
    running "$@"
    [ -z "$other" ] || { use=$other tag=-before; running "$@"; use=$peer tag=; }
}
# The small-file cases into ext4 on a loop image: there a rename over an existing file
# starts the new file's writeback at once (auto_da_alloc), which tmpfs has no notion of.
# Every run starts from a synced file system, so that no run pays for the last one's
# writeback. The image lives on tmpfs, so the disk under it does not show.
ext4_rows() {
    if [ "$(id -u)" != 0 ] || ! need mkfs.ext4; then
        echo "   (e) skipped: the ext4 rows need root and mkfs.ext4"
        return
    fi
    local image=$work/ext4.img mount_point=$work/ext4
    # The image takes the room of the last copy on tmpfs, so the bench needs no more.
    rm -rf "$dst"
    truncate -s 3G "$image"
    # Inode tables written now, not by a kernel thread while the rows run.
    mkfs.ext4 -F -q -N 300000 -E lazy_itable_init=0,lazy_journal_init=0 "$image"
    mkdir -p "$mount_point"
    if ! mount -o loop "$image" "$mount_point" 2>"$work/ext4-mount.err"; then
        echo "   (e) skipped: no loop device could be had ($(head -1 "$work/ext4-mount.err"))"
        rm -f "$image"
        return
    fi
    mounted=$mount_point
    at "$mount_point/dst" -ext4 "sync -f '$mount_point'"
    for name in s1 b d; do
        cold "$name" "$(runs_of 10)" ext4-cold
        running_both "$name" "$(runs_of 10)"
    done
    at "$work/dst" ""
    umount "$mount_point"
    mounted=
    rm -f "$image"
}

# (k) The command line as a user starts it: a whole `send` process per batch, into a
# `receive` started once (as the systemd unit keeps one), with runtime folders and a
# store of their own; `send` ends once the receiver has closed in order, so each run
# ends with the file stored. Its peer does the same work the same way: a tar of the file
# into nc, into a listener that extracts it, which --prepare starts afresh (nc -l takes
# one connection), so both rows time the sending process and the storing of one file.
command_cold() {
    local file=$src/s1/tree/file00000.dat store=$work/dst-command taken=$work/dst-tar
    mkdir -p "$store" "$work/home/command-receive" "$work/home/command-send"
    XDG_RUNTIME_DIR=$work/runtime-receive HOME=$work/home/command-receive \
        "$command_line" receive --store "$store" >"$work/command-receive.out" 2>"$work/command-receive.err" &
    command_receiver=$!
    (. "$work/lib.sh" && wait_listen 2904)
    local send="XDG_RUNTIME_DIR=$work/runtime-send HOME=$work/home/command-send '$command_line' send --to 127.0.0.1 '$file'"
    hyperfine --style none --warmup 2 --runs "$(runs_of 20)" \
        --export-json "$work/k-cold.json" \
        --prepare "rm -f '$store/file00000.dat'" -n ours "$send" \
        --prepare "rm -rf '$taken'; mkdir -p '$taken'; (nc -l 127.0.0.1 2905 </dev/null | tar xf - -C '$taken') >/dev/null 2>&1 & . '$work/lib.sh'; wait_listen 2905" \
        -n "tar|nc" "tar cf - -C '$(dirname "$file")' '$(basename "$file")' | nc -N 127.0.0.1 2905" >/dev/null
    rm -f "$store/file00000.dat"
    eval "$send"
    cmp "$file" "$store/file00000.dat" || { echo "bench: case k arrived different" >&2; exit 1; }
    kill "$command_receiver"
    wait "$command_receiver" 2>/dev/null || true
    command_receiver=
    echo "   (k) the command line, send started per batch, receive running: done, copy checked"
}

if [ "$cases" = cold ]; then
    echo "== timing (hyperfine): the command line's cold start only"
    command_cold
    python3 - "$work" <<'EOF'
import json, os, sys
work = sys.argv[1]
m = {r["command"]: r for r in json.load(open(os.path.join(work, "k-cold.json")))["results"]}
ours, peer = m["ours"]["median"], m["tar|nc"]["median"]
print()
print("medians in seconds; ratio ours / peer (below 1: ours is faster); ours min-max over its runs")
print("%s cores, load average %s" % (os.cpu_count(), open("/proc/loadavg").read().split()[0]))
print("%-3s %-62s %8s %8s %9s  %s" % ("", "case", "ours", "tar|nc", "/tar|nc", "ours min-max"))
print("(k) %-62s %8.3f %8.3f %8.2fx  %.3f-%.3f" % ("one 1 KiB file, pelican-courier send started, receive running",
                                                  ours, peer, ours / peer, min(m["ours"]["times"]), max(m["ours"]["times"])))
EOF
    exit 0
fi

echo "== timing (hyperfine), cores $cores for the 2-core rows"
# Other work on the machine shows in every figure: the load is printed beside them.
cut -d' ' -f1 /proc/loadavg >"$work/load-start"
# The one-file batch first, before the large cases leave the machine busy reclaiming
# memory.
cold s1 "$(runs_of 15)" cold
running_both s1 "$(runs_of 15)"
command_cold
for name in a b c d; do
    cold "$name" "$(runs_of 10)" cold
    running_both "$name" "$(runs_of 10)" $([ "$name" = b ] || [ "$name" = d ] && echo alone)
done
for name in b c; do cold "$name" "$(runs_of 10)" 2cores "taskset -c $cores"; done
ext4_rows

echo "== peak memory (/usr/bin/time)"
memory() {  # case
    eval "$fresh"
    TIME_RECV="/usr/bin/time -f %M -o $work/mem-$1-receive" \
    TIME_SEND="/usr/bin/time -f %M -o $work/mem-$1-send" bash "$work/ours.sh" "$dst" "${sources[$1]}"
    check "$1"
}
for name in a b c d; do memory "$name"; done

echo "== system calls (strace -c -f)"
sources[s1000]=$src/s1000/tree
syscalls() {  # case [replacing: over the copy the last batch left]
    local label=$1${2:+-$2}
    [ -n "${2:-}" ] || eval "$fresh"
    TIME_RECV="strace -c -f -o $work/strace-$label-receive" \
    TIME_SEND="strace -c -f -o $work/strace-$label-send" bash "$work/ours.sh" "$dst" "${sources[$1]}"
    check "$1"
}
for name in s1 s1000; do syscalls "$name"; syscalls "$name" replacing; done

cut -d' ' -f1 /proc/loadavg >"$work/load-end"

python3 - "$work" "$cores" "$(nproc)" <<'EOF'
import json, os, re, sys
work, cores, cpus = sys.argv[1], sys.argv[2], sys.argv[3]
def results(name):
    return {r["command"]: r for r in json.load(open(os.path.join(work, name + ".json")))["results"]}
def medians(name):
    return {command: r["median"] for command, r in results(name).items()}
# case, row title, ours from, peers from, goal (ratio to a peer, or seconds), and the
# row's figure before the work on speed began (December 2026, on a machine of 15 cores)
# in the goal's terms, for comparison
rows = [
    ("1", "one 1 KiB file, both started", "s1-cold", "s1-cold", None, "0.088 s"),
    ("1", "one 1 KiB file, receiver running", "s1-running", "s1-cold", ("s", 0.025), "0.054 s"),
    ("1", "one 1 KiB file, both running", "s1-both", "s1-cold", ("s", 0.025), ""),
    ("a", "1 GiB, both started", "a-cold", "a-cold", ("cp", 0.8), "1.02x cp"),
    ("a", "1 GiB, receiver running", "a-running", "a-cold", None, ""),
    ("b", "10,000 x 1 KiB, both started", "b-cold", "b-cold", ("tar|nc", 0.7), "0.82x"),
    ("b", "10,000 x 1 KiB, receiver running", "b-running", "b-cold", None, ""),
    ("b", "10,000 x 1 KiB, 2 cores", "b-2cores", "b-2cores", ("tar|nc", 1.0), "1.16-1.34x"),
    ("c", "200 x 5 MiB, both started", "c-cold", "c-cold", ("cp", 0.8), "1.05x cp"),
    ("c", "200 x 5 MiB, receiver running", "c-running", "c-cold", None, ""),
    ("c", "200 x 5 MiB, 2 cores", "c-2cores", "c-2cores", None, ""),
    ("d", "100,000 x 100 B, both started", "d-cold", "d-cold", ("tar|nc", 0.5), "0.67x"),
    ("d", "100,000 x 100 B, receiver running", "d-running", "d-cold", None, ""),
]
# (r): each case again over the copy the last batch left, every file replaced, against
# the same batch sent fresh to the running receiver (goal: at most 1.3 times as long).
rows += [("r", title + ", replacing", case + "-resend", case + "-cold", ("fresh", case + "-running", 1.3), "")
         for case, title in (("s1", "one 1 KiB file"), ("a", "1 GiB"), ("b", "10,000 x 1 KiB"),
                             ("c", "200 x 5 MiB"), ("d", "100,000 x 100 B"))]
# (e): the small-file cases into ext4 on a loop image, fresh and replacing.
for case, title in (("s1", "one 1 KiB file"), ("b", "10,000 x 1 KiB"), ("d", "100,000 x 100 B")):
    rows += [("e", title + ", both started", case + "-ext4-cold", case + "-ext4-cold", None, ""),
             ("e", title + ", receiver running", case + "-ext4-running", case + "-ext4-cold", None, ""),
             ("e", title + ", replacing", case + "-ext4-resend", case + "-ext4-cold",
              ("fresh", case + "-ext4-running", 1.3), "")]
saved = {}
before_run = {}
if os.environ.get("BENCH_BEFORE"):
    before_run = json.load(open(os.environ["BENCH_BEFORE"]))
against = any(name.endswith("-before.json") for name in os.listdir(work))
def before_of(key):
    # The other build's median from this run (BENCH_AGAINST), else the earlier run's.
    if against:
        if os.path.exists(os.path.join(work, key + "-before.json")):
            return medians(key + "-before")["ours"]
        return medians(key).get("before") if os.path.exists(os.path.join(work, key + ".json")) else None
    return before_run.get(key)
def vs_before(key, value):
    if not before_run and not against:
        return ""
    before = before_of(key)
    return "%9s" % "-" if before is None else "%+8.1f%%" % (100 * (value / before - 1))
print()
load = [open(os.path.join(work, "load-%s" % when)).read().strip() for when in ("start", "end")]
print("medians in seconds; ratios ours / peer (below 1: ours is faster); ours min-max over its runs")
print("%s cores, load average %s at the start, %s at the end; the 2-core rows on cores %s" % (cpus, load[0], load[1], cores))
if against:
    print("vs other: ours against the other build's peer, timed beside it in this run")
elif before_run:
    print("vs other: ours against the median of the same row in %s" % os.environ["BENCH_BEFORE"])
head = "%-3s %-40s %8s%s %8s %8s %10s %7s  %-13s %-11s %s" % ("", "case", "ours",
                                                            "%9s" % "vs other" if before_run or against else "",
                                                            "tar|nc", "cp", "/tar|nc", "/cp",
                                                            "ours min-max", "before", "goal")
print(head)
print("-" * len(head))
skipped = set()
for case, title, ours_from, peers_from, goal, before in rows:
    if not os.path.exists(os.path.join(work, ours_from + ".json")):
        skipped.add(case)
        continue
    ours = medians(ours_from)["ours"]
    saved[ours_from] = ours
    times = results(ours_from)["ours"]["times"]
    spread = "%.3f-%.3f" % (min(times), max(times))
    peers = medians(peers_from)
    tar, cp = peers["tar|nc"], peers["cp"]
    verdict = ""
    if goal is not None:
        kind, limit = goal[0], goal[-1]
        if kind == "fresh":
            value = ours / medians(goal[1])["ours"]
            verdict = "%.2fx fresh, <= %.1fx %s" % (value, goal[2], "met" if value <= goal[2] else "MISSED")
            other_ours, other_fresh = before_of(ours_from), before_of(goal[1])
            if other_ours is not None and other_fresh is not None:
                verdict += " (other: %.2fx)" % (other_ours / other_fresh)
        else:
            value = ours if kind == "s" else ours / peers[kind]
            verdict = "%s %s" % ("<= %.3f s" % limit if kind == "s" else "<= %.1fx %s" % (limit, kind),
                                 "met" if value <= limit else "MISSED")
    print("(%s) %-40s %8.3f%s %8.3f %8.3f %9.2fx %6.2fx  %-13s %-11s %s" % (case, title, ours, vs_before(ours_from, ours),
                                                                            tar, cp, ours / tar, ours / cp, spread,
                                                                            before, verdict))
if "e" in skipped:
    print("(e) skipped: no ext4 on a loop image in this run")
if os.path.exists(os.path.join(work, "k-cold.json")):
    k = results("k-cold")
    ours, tar = k["ours"]["median"], k["tar|nc"]["median"]
    saved["k-cold"] = ours
    print("(k) %-40s %8.3f%s %8.3f %8s %9.2fx %7s  %-13s" % ("1 KiB, pelican-courier send, receive running", ours,
                                                            vs_before("k-cold", ours), tar, "-", ours / tar, "-",
                                                            "%.3f-%.3f" % (min(k["ours"]["times"]), max(k["ours"]["times"]))))
print()
print("receiving alone: a running receiver fed the sender's stream by nc, against tar -x of the same tree")
for case, title in (("b", "10,000 x 1 KiB"), ("d", "100,000 x 100 B")):
    m = medians(case + "-alone")
    saved[case + "-alone"] = m["ours"]
    print("(%s) %-34s %8.3f%s   tar -x %8.3f %9.2fx   before %s" % (case, title, m["ours"],
                                                                 vs_before(case + "-alone", m["ours"]), m["tar -x"],
                                                                 m["ours"] / m["tar -x"], {"b": "0.42x", "d": "-"}[case]))
print()
print("peak memory (MiB)          sender   receiver   (before: 30-63, flat)")
for case, title in (("a", "one 1 GiB file"), ("b", "10,000 x 1 KiB"), ("c", "200 x 5 MiB"), ("d", "100,000 x 100 B")):
    mem = {side: int(open(os.path.join(work, "mem-%s-%s" % (case, side))).read().split()[-1]) / 1024
           for side in ("send", "receive")}
    print("  (%s) %-20s %7.1f %9.1f" % (case, title, mem["send"], mem["receive"]))
print("running receiver (MiB)     after 1st batch   after last   peak   batches")
for case in ("s1", "a", "b", "c", "d", "s1-ext4", "b-ext4", "d-ext4"):
    if not os.path.exists(os.path.join(work, "%s-running.rss" % case)):
        continue
    first, last, peak, batches = open(os.path.join(work, "%s-running.rss" % case)).read().split()
    print("  (%s) %-20s %15s %12s %6s %9s" % (case.replace("s1", "1").split("-")[0], "on ext4" if "ext4" in case else "",
                                             first, last, peak, batches))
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
def per_file(side, replacing=""):  # the calls per file, and by name
    many, one = calls_by_name("s1000" + replacing, side), calls_by_name("s1" + replacing, side)
    parts = sorted(((many[k] - one.get(k, 0)) / 999, k) for k in many)
    return ((calls("s1000" + replacing, side) - calls("s1" + replacing, side)) / 999,
            ", ".join("%s %.2f" % (k, v) for v, k in reversed(parts) if abs(v) >= 0.05))
print()
print("system calls per small file (1,000 files of 1 KiB, less a batch of 1 file)")
for side, goal in (("send", 6), ("receive", 5)):
    per, parts = per_file(side)
    print("  %-8s %6.2f   total %6d   goal <= %d %s" % (side, per, calls("s1000", side), goal, "met" if per <= goal else "MISSED"))
    print("           " + parts)
per, parts = per_file("receive", "-replacing")
print("  receive, every file replacing one of its name: %.2f   total %d" % (per, calls("s1000-replacing", "receive")))
print("           " + parts)
if os.environ.get("BENCH_SAVE"):
    json.dump(saved, open(os.environ["BENCH_SAVE"], "w"), indent=1, sort_keys=True)
EOF
