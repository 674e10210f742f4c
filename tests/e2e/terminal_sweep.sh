#!/bin/bash
# Types the input field's editing keys with real X key events into terminal emulators under
# Xvfb and reads back what the plays-per-day field saved. Each emulator and mode runs on its own
# X display, all at once. Emulators that are not installed are skipped.
#
#   terminal_sweep.sh JUXOCFG DEMO_DIR [MODE...]
#
# Prints one line per mode and key: "mode key result expected ok|known|FAIL", "known" where the
# emulator itself sends nothing or what no decoder should take (the reason follows). Exit status
# 0 when every key that ran passed or is known, 1 when one failed, 77 when nothing could run.
set -u
prog=$(readlink -f "${1:?the juxocfg binary}")
demo=$(readlink -f "${2:?the demo game directory}")
shift 2

if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null; then
    echo "skip: Xvfb or xdotool missing"
    exit 77
fi

work=$(mktemp -d /tmp/juxo-sweep.XXXXXX)
# shellcheck disable=SC2317 # called by the trap
cleanup() {
    local p
    for p in $(cat "$work"/*/pids 2>/dev/null); do kill "$p" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

# The inner side: runs in the emulator, one fresh program per case, after the mode string.
cat >"$work/inner.sh" <<'EOF'
#!/bin/sh
base=$1 pre=$2 term=$3 prog=$4
[ -n "$term" ] && export TERM="$term"
i=1
while :; do
    while [ ! -e "$base/case$i" ] && [ ! -e "$base/stop" ]; do sleep 0.02; done
    [ -e "$base/stop" ] && exit 0
    cd "$base/case$i" || exit 1
    printf "$pre"
    sh -c 'echo $$ >"$1/prog$2.pid"; exec "$3"' sh "$base" "$i" "$prog"
    : >"$base/done$i"
    i=$((i + 1))
done
EOF
chmod +x "$work/inner.sh"

# name | commands it needs | pre-start string | TERM override | how to start it
modes_all=(
    "xterm|xterm|||xterm -e"
    "xterm-appcursor|xterm|\\033[?1h||xterm -e"
    "xterm-appkeypad|xterm|\\033=||xterm -e"
    "xterm-appcursor+keypad|xterm|\\033[?1h\\033=||xterm -e"
    "xterm-modifyOtherKeys2|xterm|||xterm -xrm *modifyOtherKeys:2 -e"
    "xterm-modifyCursorKeys3|xterm|||xterm -xrm *modifyCursorKeys:3 -e"
    "xterm-kt-sco|xterm|||xterm -kt sco -e"
    "xterm-kt-sun|xterm|||xterm -kt sun -e"
    "xterm-kt-hp|xterm|||xterm -kt hp -e"
    "xterm-kt-tcap|xterm|||xterm -kt tcap -e"
    "urxvt|urxvt|||urxvt -e"
    "urxvt-appcursor|urxvt|\\033[?1h\\033=||urxvt -e"
    "mlterm|mlterm|||mlterm -e"
    "mlterm-appcursor|mlterm|\\033[?1h\\033=||mlterm -e"
    "screen-in-xterm|screen xterm|||xterm -e screen -c /dev/null"
    "tmux-in-xterm|tmux xterm|||xterm -e tmux -f /dev/null -L @SOCK@ new-session"
    "pterm|pterm|||pterm -e"
    "pterm-appcursor|pterm|\\033[?1h\\033=||pterm -e"
    "pterm-vt100+|pterm||putty-vt100|pterm -xrm LinuxFunctionKeys:4 -e"
    "pterm-sco|pterm||putty-sco|pterm -xrm LinuxFunctionKeys:5 -e"
    "st|st|||st -e"
    "st-appcursor|st|\\033[?1h\\033=||st -e"
)

# name | keys after "123" | expected third line of JUXO.KEY
cases=(
    "Left|Left 9|1293"
    "Right|Left Left Right 9|1293"
    "Ctrl-Left|ctrl+Left 9|9123"
    "Ctrl-Right|Left Left Left ctrl+Right 9|1239"
    "Home|Home 9|9123"
    "End|Left Left Left End 9|1239"
    "Ctrl-Home|Left ctrl+Home 9|93"
    "Ctrl-End|Left Left ctrl+End 9|19"
    "Insert|Left Left Left Insert 4 5|453"
    "Delete|Left Left Left Delete 4 5|4523"
    "Backspace|BackSpace 9|129"
    "Esc|Escape 4 5|45"
    "F9|F9 4|1234"
    "KP-Left|KP_Left 9|1293"
    "KP-Home|KP_Home 9|9123"
    "KP-End|KP_Left KP_Left KP_Left KP_End 9|1239"
    "KP-Insert|KP_Left KP_Left KP_Left KP_Insert 4 5|453"
    "KP-Delete|KP_Left KP_Left KP_Left KP_Delete 4 5|4523"
    "Ctrl-KP-Left|ctrl+KP_Left 9|9123"
)

# mode pattern | key | why the emulator fails it
known=(
    "pterm*|Ctrl-Home|sends nothing"
    "pterm*|Ctrl-End|sends nothing"
    "pterm-sco|Delete|sends 127, Backspace"
    "pterm-sco|KP-Delete|sends 127, Backspace"
    "st*|Ctrl-Home|sends Home"
    "st*|Ctrl-KP-Left|sends Left"
    "mlterm*|KP-Delete|sends nothing"
    "xterm-kt-tcap|Left|sends ESC O D, PuTTY's Ctrl-Left"
    "xterm-kt-tcap|Right|sends ESC O C, PuTTY's Ctrl-Right"
    "xterm-kt-tcap|KP-Left|sends ESC O D, PuTTY's Ctrl-Left"
    "xterm-kt-tcap|Ctrl-Home|set up with Left, which sends ESC O D"
    "xterm-kt-tcap|Ctrl-End|set up with Left, which sends ESC O D"
    "xterm-kt-sun|*|Left is ESC O D, PuTTY's Ctrl-Left; the editing keys are ESC [ 214 z and the like"
)

known_reason() { # mode, key
    local k pat key why
    for k in "${known[@]}"; do
        IFS='|' read -r pat key why <<<"$k"
        # shellcheck disable=SC2053 # the patterns are globs
        [[ $1 == $pat && $2 == $key ]] && {
            echo "$why"
            return 0
        }
    done
    return 1
}

wait_for() { # file, tenths of a second
    local n=0
    while [ ! -e "$1" ]; do
        sleep 0.1
        n=$((n + 1))
        [ "$n" -ge "$2" ] && return 1
    done
    return 0
}

run_mode() { # index, mode line
    local idx=$1 name need pre term launch
    IFS='|' read -r name need pre term launch <<<"$2"
    local base="$work/m$idx" disp=":$((90 + idx))"
    mkdir -p "$base"
    local out="$base/result"
    local c
    for c in $need; do
        if ! command -v "$c" >/dev/null; then
            echo "$name - skipped ($c not installed)" >"$out"
            return
        fi
    done
    Xvfb "$disp" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    echo $! >>"$base/pids"
    export DISPLAY=$disp
    local n=0
    until xdotool getmouselocation >/dev/null 2>&1; do
        sleep 0.1
        n=$((n + 1))
        [ "$n" -ge 50 ] && {
            echo "$name - skipped (no X display)" >"$out"
            return
        }
    done
    launch=${launch//@SOCK@/juxosweep$$-$idx}
    # Esc is held by screen (maptimeout) and tmux (escape-time) before it reaches the program.
    local escwait=0.3
    case $name in screen* | tmux*) escwait=1.2 ;; esac
    HOME=$base LANG=C.UTF-8 LC_ALL=C.UTF-8 $launch "$work/inner.sh" "$base" "$pre" "$term" "$prog" \
        >/dev/null 2>&1 &
    echo $! >>"$base/pids"
    local i=1 cname keys want got r why
    for c in "${cases[@]}"; do
        IFS='|' read -r cname keys want <<<"$c"
        cp -r "$demo" "$base/case$i"
        if ! wait_for "$base/prog$i.pid" 100; then
            echo "$name $cname - - FAIL(no start)" >>"$out"
            break
        fi
        sleep 0.4
        xdotool mousemove 20 20
        xdotool key --delay 40 n
        sleep 0.2
        xdotool key --delay 40 1 2 3
        local k
        for k in $keys; do
            xdotool key "$k"
            if [ "$k" = Escape ]; then sleep "$escwait"; else sleep 0.04; fi
        done
        sleep 0.1
        xdotool key Return
        sleep 0.2
        xdotool key q
        if ! wait_for "$base/done$i" 20; then
            kill "$(cat "$base/prog$i.pid")" 2>/dev/null
            wait_for "$base/done$i" 20
        fi
        got=$(sed -n 3p "$base/case$i/JUXO.KEY" | tr -d '\r')
        if [ "$got" = "$want" ]; then
            r=ok
        elif why=$(known_reason "$name" "$cname"); then
            r="known ($why)"
        else
            r=FAIL
        fi
        echo "$name $cname ${got:-(empty)} $want $r" >>"$out"
        i=$((i + 1))
    done
    : >"$base/stop"
}

idx=0
for m in "${modes_all[@]}"; do
    idx=$((idx + 1))
    if [ $# -gt 0 ]; then
        sel=0
        for s in "$@"; do [ "${m%%|*}" = "$s" ] && sel=1; done
        [ $sel = 1 ] || continue
    fi
    run_mode "$idx" "$m" &
done
wait
status=77
for r in "$work"/m*/result; do
    [ -e "$r" ] || continue
    cat "$r"
    grep -q -E ' (ok|known .*)$' "$r" && [ $status = 77 ] && status=0
    grep -q 'FAIL' "$r" && status=1
done
exit $status
