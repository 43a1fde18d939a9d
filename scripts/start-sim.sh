# Sourced by scripts that need a packetron-sim of their own:
#   start_sim PROGRAM OUTPUT_FILE [ARGUMENTS...]
#   stop_sim
# starts PROGRAM (a packetron-sim) on a free port with ARGUMENTS, its output to OUTPUT_FILE,
# and waits until it serves in $ORCHELON_RUNTIME_DIR. Sets sim_pid and port; returns 1 (port
# empty, nothing left running) when it does not start. The simulator refuses a port in use,
# so a few ports are tried at random. stop_sim ends the one started, if it still runs.
sim_pid=""
start_sim() {
  local program="$1" output="$2" candidate attempt i
  shift 2
  port=""
  sim_pid=""
  for attempt in $(seq 1 20); do
    candidate=$((20000 + RANDOM % 40000))
    "$program" --port "$candidate" "$@" >"$output" 2>&1 &
    sim_pid=$!
    for i in $(seq 1 200); do
      if [ -e "$ORCHELON_RUNTIME_DIR/pipe.Packetronnamedpipe" ]; then
        port=$candidate
        return 0
      fi
      kill -0 "$sim_pid" 2>/dev/null || break
      sleep 0.05
    done
    stop_sim
  done
  return 1
}

stop_sim() {
  if [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; then
    kill -TERM "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  sim_pid=""
}
