#!/bin/bash
# What the program costs as a process: the processor share of the window
# under Xvfb (default scale and x3), of the terminal display in a 160 x 50
# tmux pane and of --display=none in real time, each over a measured window
# after a warm-up; the start-up to the first present with the memory and
# threads at that moment; and the listeners against a plain headless run.
# When a DOS build is given, it runs in DOSBox under the same Xvfb,
# alternating with the native window, and the ratio of the two is printed.
# A floor row gives the share of a process that only wakes at each refresh.
#
# Usage: bench/process_figures.sh [--seconds N] [--warm-up N] [--rounds N]
#            [--only window,terminal,none,start-up,listeners] [--dos FILE.EXE] DIEROLL...
# With several binaries (a build before and after a change, say), every
# row runs them alternately, round after round, and prints the median of
# the rounds for each.
#
# Needs Xvfb, tmux and perf; gcc for the start-up probe and the floor;
# dosbox for --dos.
set -euo pipefail

seconds=20 warm_up=5 rounds=3 dos="" only="window,terminal,none,start-up,listeners"
while [ $# -gt 0 ]; do
    case "$1" in
        --seconds) seconds=$2; shift 2 ;;
        --warm-up) warm_up=$2; shift 2 ;;
        --rounds) rounds=$2; shift 2 ;;
        --dos) dos=$2; shift 2 ;;
        --only) only=$2; shift 2 ;;
        --) shift; break ;;
        -*) echo "unknown option $1" >&2; exit 2 ;;
        *) break ;;
    esac
done
[ $# -ge 1 ] || { sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }
binaries=()
for b in "$@"; do binaries+=("$(readlink -f "$b")"); done

work=$(mktemp -d)
cleanup() {
    # Only this shell's jobs still running: a pid that ended and was reaped
    # may since name another process.
    for p in $(jobs -p); do kill "$p" 2>/dev/null || true; done
    [ -n "${tmux_socket:-}" ] && tmux -S "$tmux_socket" kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Processor time of a process and all its threads so far, in nanoseconds
# (the first field of each thread's schedstat; threads that ended are lost,
# the program's threads live as long as it does).
cpu_ns() {
    local total=0 t
    for t in /proc/"$1"/task/*/schedstat; do
        read -r run _ < "$t" 2>/dev/null && total=$((total + run))
    done
    echo "$total"
}

median() { sort -n | awk '{v[NR]=$1} END {if (NR == 0) print "-"; else if (NR % 2) print v[(NR+1)/2]; else printf "%.3f\n", (v[NR/2]+v[NR/2+1])/2}'; }

# Share of a core, in per cent, of each pid given, over the measured window.
measure_shares() {
    sleep "$warm_up"
    local p before=() after=() i=0
    for p in "$@"; do before+=("$(cpu_ns "$p")"); done
    sleep "$seconds"
    for p in "$@"; do after+=("$(cpu_ns "$p")"); done
    for p in "$@"; do
        awk -v a="${after[$i]}" -v b="${before[$i]}" -v s="$seconds" 'BEGIN {printf "%.3f ", (a - b) / (s * 1e7)}'
        i=$((i + 1))
    done
    echo
}

# Xvfb on a display of its own. It does not reset when its last client
# leaves, as a desktop's server never does: a reset rebuilds the keymap, and
# the next start-up would wait for that instead of measuring the program.
start_xvfb() {
    exec {fd}<> <(:)
    Xvfb -displayfd "$fd" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    xvfb_pid=$!
    local n=""
    read -r -t 10 n <&"$fd" || { echo "Xvfb did not start" >&2; exit 1; }
    export DISPLAY=":$n"
}

# Start-up probe: the time of the first present after exec (a renderer's,
# the window surface's or a put of shared memory to the X server), with the
# resident memory and the threads then.
probe="$work/first_present.so"
cat > "$work/probe.c" <<'EOF'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
static void first_present(void) {
    static int done;
    if (done++) return;
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const char* out = getenv("FIRST_PRESENT_OUT");
    FILE* f = out ? fopen(out, "w") : NULL;
    if (!f) return;
    fprintf(f, "%lld", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
    FILE* status = fopen("/proc/self/status", "r");
    char line[256];
    while (status && fgets(line, sizeof line, status))
        if (!strncmp(line, "VmRSS:", 6) || !strncmp(line, "VmHWM:", 6) || !strncmp(line, "Threads:", 8)) {
            long value = 0;
            sscanf(strchr(line, ':') + 1, "%ld", &value);
            fprintf(f, " %ld", value);
        }
    if (status) fclose(status);
    fprintf(f, "\n");
    fclose(f);
}
/* A present through a renderer, or straight from the window's surface. */
void SDL_RenderPresent(void* renderer) {
    static void (*real)(void*);
    if (!real) real = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_RenderPresent");
    real(renderer);
    first_present();
}
int SDL_UpdateWindowSurface(void* window) {
    static int (*real)(void*);
    if (!real) real = (int (*)(void*))dlsym(RTLD_NEXT, "SDL_UpdateWindowSurface");
    int result = real(window);
    first_present();
    return result;
}
int SDL_UpdateWindowSurfaceRects(void* window, const void* rects, int count) {
    static int (*real)(void*, const void*, int);
    if (!real) real = (int (*)(void*, const void*, int))dlsym(RTLD_NEXT, "SDL_UpdateWindowSurfaceRects");
    int result = real(window, rects, count);
    first_present();
    return result;
}
/* A put from memory shared with the X server, through XCB. */
typedef struct { unsigned sequence; } cookie_t;
cookie_t xcb_shm_put_image(void* c, unsigned drawable, unsigned gc, unsigned short total_width,
                           unsigned short total_height, unsigned short src_x, unsigned short src_y,
                           unsigned short src_width, unsigned short src_height, short dst_x, short dst_y,
                           unsigned char depth, unsigned char format, unsigned char send_event, unsigned shmseg,
                           unsigned offset) {
    static cookie_t (*real)(void*, unsigned, unsigned, unsigned short, unsigned short, unsigned short, unsigned short,
                            unsigned short, unsigned short, short, short, unsigned char, unsigned char, unsigned char,
                            unsigned, unsigned);
    if (!real) *(void**)&real = dlsym(RTLD_NEXT, "xcb_shm_put_image");
    cookie_t result = real(c, drawable, gc, total_width, total_height, src_x, src_y, src_width, src_height, dst_x,
                           dst_y, depth, format, send_event, shmseg, offset);
    first_present();
    return result;
}
EOF
have_probe=1
gcc -shared -fPIC -O2 -o "$probe" "$work/probe.c" -ldl 2>/dev/null || have_probe=0

# The floor: a process that only sleeps to each refresh (59.7 Hz) and wakes.
# What a wake costs depends on the machine (on a VM it can be 20-30 us), and
# no display that is woken at every refresh can cost less.
sleeper="$work/sleeper"
cat > "$work/sleeper.c" <<'EOF'
#include <time.h>
int main(void) {
    struct timespec at;
    clock_gettime(CLOCK_MONOTONIC, &at);
    for (;;) {
        at.tv_nsec += 16750000;
        if (at.tv_nsec >= 1000000000) at.tv_nsec -= 1000000000, at.tv_sec++;
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, 0);
    }
}
EOF
have_sleeper=1
gcc -O2 -o "$sleeper" "$work/sleeper.c" 2>/dev/null || have_sleeper=0

start_xvfb
echo "Xvfb on $DISPLAY; ${seconds} s measured after ${warm_up} s of warm-up; medians of $rounds rounds"
echo

declare -A result
row() { result["$1|$2"]+="$3 "; }   # row name, binary index, value

# Stops a measured process. False, with a word on stderr, when it had ended
# by itself (a server it could not reach, say): its share is then not to be
# trusted, and the round is left out of that row.
stopped() {  # pid, what it ran
    if kill "$1" 2>/dev/null; then
        wait "$1" 2>/dev/null || true
        return 0
    fi
    wait "$1" 2>/dev/null || true
    echo "$2 ended before its measurement did: that round is left out" >&2
    return 1
}

# Runs a command that draws under the Xvfb, and records its share and the
# server's under the row name and column key given.
measure_under_xvfb() {  # row name, column key, command...
    local name=$1 key=$2
    shift 2
    "$@" >/dev/null 2>&1 &
    local p=$!
    local shares
    shares=$(measure_shares "$p" "$xvfb_pid")
    stopped "$p" "$name" || return 0
    row "$name (program %)" "$key" "${shares%% *}"
    row "$name (Xvfb %)" "$key" "$(echo "$shares" | awk '{print $2}')"
}

run_window() {  # binary index, scale
    measure_under_xvfb "window x$2" "$1" "${binaries[$1]}" --display=window --scale="$2"
}

run_dos() {
    measure_under_xvfb "DOS build in DOSBox" dos dosbox -exit -c "mount c $(dirname "$dos")" -c "c:" -c "$(basename "$dos")"
}

run_none_real() {
    local bin=${binaries[$1]}
    "$bin" --display=none --clock=real >/dev/null 2>&1 &
    local p=$!
    local shares
    shares=$(measure_shares "$p")
    stopped "$p" "$bin (none, real time)" || return 0
    row "none, real time (program %)" "$1" "${shares%% *}"
}

run_floor() {
    [ "$have_sleeper" = 1 ] || return 0
    "$sleeper" &
    local p=$!
    local shares
    shares=$(measure_shares "$p")
    stopped "$p" "the floor" || return 0
    row "floor: a bare sleep to each refresh (%)" floor "${shares%% *}"
}

run_terminal() {
    local bin=${binaries[$1]}
    tmux_socket="$work/tmux"
    tmux -S "$tmux_socket" -f /dev/null new-session -d -x 160 -y 50 "exec '$bin' --display=terminal"
    sleep 0.5
    local p server
    p=$(tmux -S "$tmux_socket" display -p '#{pane_pid}')
    server=$(tmux -S "$tmux_socket" display -p '#{pid}')
    local shares
    shares=$(measure_shares "$p" "$server")
    tmux -S "$tmux_socket" kill-server 2>/dev/null || true
    row "terminal 160x50 in tmux (program %)" "$1" "${shares%% *}"
    row "terminal 160x50 in tmux (tmux %)" "$1" "$(echo "$shares" | awk '{print $2}')"
}

run_start_up() {
    [ "$have_probe" = 1 ] || return 0
    local bin=${binaries[$1]} out="$work/first-present" start p
    rm -f "$out"
    start=$(date +%s%N)
    FIRST_PRESENT_OUT="$out" LD_PRELOAD="$probe" "$bin" --display=window --scale=2 >/dev/null 2>&1 &
    p=$!
    for _ in $(seq 100); do [ -s "$out" ] && break; sleep 0.05; done
    kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true
    [ -s "$out" ] || return 0
    local at rss hwm threads
    read -r at rss hwm threads < "$out"
    row "window start-up to first present (ms)" "$1" "$(awk -v a="$at" -v b="$start" 'BEGIN {printf "%.1f", (a - b) / 1e6}')"
    row "window at first present: resident (MB)" "$1" "$(awk -v k="$rss" 'BEGIN {printf "%.1f", k / 1024}')"
    row "window at first present: peak resident (MB)" "$1" "$(awk -v k="$hwm" 'BEGIN {printf "%.1f", k / 1024}')"
    row "window at first present: threads" "$1" "$threads"
}

# Processor time of a whole headless run with a listener, against the same
# run without: the ratio.
cpu_ms_of() {  # binary, arguments...
    local bin=$1
    shift
    perf stat -x, -e task-clock "$bin" --display=none --seed 2 "$@" 2>&1 >/dev/null | grep task-clock | cut -d, -f1
}

run_listeners() {
    local bin=${binaries[$1]} frames=5000 base t listener
    base=$(cpu_ms_of "$bin" --press-after "$frames")
    row "headless run of $frames frames (ms of processor)" "$1" "$base"
    for listener in "--stats" "--hash-frames=$work/hashes.txt" "--record=$work/run.gif" "--dump=$work/frames"; do
        rm -rf "$work/frames"
        t=$(cpu_ms_of "$bin" --press-after "$frames" "$listener")
        row "listener ${listener%%=*} against plain (x)" "$1" "$(awk -v a="$t" -v b="$base" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}')"
    done
    rm -rf "$work/frames"
}

wanted() { [[ ",$only," == *",$1,"* ]]; }
for round in $(seq "$rounds"); do
    if wanted none || wanted window || wanted terminal; then run_floor; fi
    for idx in "${!binaries[@]}"; do
        if wanted window; then
            run_window "$idx" 2
            [ -n "$dos" ] && run_dos
            run_window "$idx" 3
        fi
        if wanted none; then run_none_real "$idx"; fi
        if wanted terminal; then run_terminal "$idx"; fi
        if wanted start-up; then run_start_up "$idx"; fi
        if wanted listeners; then run_listeners "$idx"; fi
    done
done

names=$(for k in "${!result[@]}"; do echo "${k%|*}"; done | sort -u)
printf "%-48s" "row"
for idx in "${!binaries[@]}"; do printf " %14s" "binary $((idx + 1))"; done
echo
while read -r name; do
    printf "%-48s" "$name"
    single="${result[$name|dos]:-}${result[$name|floor]:-}"
    if [ -n "$single" ]; then
        printf " %14s" "$(echo "$single" | tr ' ' '\n' | grep . | median)"
    else
        for idx in "${!binaries[@]}"; do
            printf " %14s" "$(echo "${result[$name|$idx]:-}" | tr ' ' '\n' | grep . | median)"
        done
    fi
    echo
done <<< "$names"
if [ -n "$dos" ] && wanted window; then
    emulated=$(echo "${result[DOS build in DOSBox (program %)|dos]}" | tr ' ' '\n' | grep . | median)
    for idx in "${!binaries[@]}"; do
        native=$(echo "${result[window x2 (program %)|$idx]}" | tr ' ' '\n' | grep . | median)
        awk -v n="$native" -v e="$emulated" -v b="$((idx + 1))" \
            'BEGIN {printf "binary %s: window x2 against the DOS build in DOSBox: %.3f\n", b, (e > 0 ? n / e : 0)}'
    done
fi
for idx in "${!binaries[@]}"; do echo "binary $((idx + 1)): ${binaries[$idx]}"; done
