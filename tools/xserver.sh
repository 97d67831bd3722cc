# One way for the scripts here to start an X server of their own (bash).
#
#   start_x LOG SERVER [ARGS...]
# Starts SERVER (Xvfb, Xtigervnc) and lets it choose a free display number
# itself (-displayfd): no two runs race for one. Returns once the server
# accepts clients, with DISPLAY and x_pid set; a server that does not answer
# within 30 s is ended, never left running. Its output goes to LOG.
#   stop_x
# Ends the server start_x started, if any (for the callers' exit traps).
x_pid=""
start_x() {
    local log=$1 fifo number=""
    shift
    fifo=$(mktemp -u "${TMPDIR:-/tmp}/vestral-x.XXXXXX") && mkfifo -m 600 "$fifo" || return 1
    "$@" -displayfd 3 3>"$fifo" >"$log" 2>&1 &
    x_pid=$!
    # Read here, the server writes its number and a newline once it is ready;
    # its end without a word closes the pipe.
    read -r -t 30 number <"$fifo" || true
    rm -f "$fifo"
    if [[ $number =~ ^[0-9]+$ ]]; then
        export DISPLAY=":$number"
        return 0
    fi
    stop_x
    return 1
}

stop_x() {
    [[ -n $x_pid ]] || return 0
    kill "$x_pid" 2>/dev/null
    wait "$x_pid" 2>/dev/null
    x_pid=""
    return 0
}
