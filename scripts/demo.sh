#!/usr/bin/env bash
# The main job: writes the example scenario with the project's own code, starts packetron-sim
# on a free port with a private registry and runtime folder, runs the scenario with
# orchelon-cli run, prints the trace and the result file, and stops the simulator.
set -euo pipefail
build="${1:-build/release}"
cd "$(dirname "$0")/.."
mkdir -p examples
"$build/examples/make-example-scenario" examples/demo.scn

source scripts/start-sim.sh
work="$(mktemp -d)"
cleanup() {
  stop_sim
  rm -rf "$work"
}
trap cleanup EXIT

# A private registry and runtime folder, so that the demo reads and disturbs no one's settings.
export ORCHELON_REGISTRY_ROOT="$work/registry"
export ORCHELON_RUNTIME_DIR="$work/run"
mkdir -p "$ORCHELON_REGISTRY_ROOT" "$ORCHELON_RUNTIME_DIR"
chmod 700 "$ORCHELON_RUNTIME_DIR"

# The simulator answers Stop Sniffer (code 22) with a warning; every other line succeeds.
cat > "$work/sim.cfg" <<'CFG'
[rpc]
result.22 = 1|0|No capture in progress: nothing to stop
CFG

echo "== Scenario examples/demo.scn"
"$build/cli/orchelon-cli" text examples/demo.scn
echo

start_sim "$build/simulator/packetron-sim" "$work/sim.out" --config "$work/sim.cfg" --log "$work/sim-calls.jsonl" || true
if [ -z "$port" ]; then
  echo "demo: packetron-sim did not start" >&2
  cat "$work/sim.out" >&2 || true
  exit 1
fi
echo "== packetron-sim serves on 127.0.0.1:$port"
echo

echo "== orchelon-cli run examples/demo.scn --attach --port $port --trace $work/demo_Results.txt"
status=0
"$build/cli/orchelon-cli" run examples/demo.scn --attach --port "$port" --trace "$work/demo_Results.txt" || status=$?
echo
echo "== orchelon-cli exit status: $status"
echo
echo "== Result file demo_Results.txt"
tr -d '\r' < "$work/demo_Results.txt"
exit "$status"
