#!/usr/bin/env bash
# The main job: writes the example scenario with the project's own code and prints it as text.
set -euo pipefail
build="${1:-build/release}"
cd "$(dirname "$0")/.."
mkdir -p examples
"$build/examples/make-example-scenario" examples/demo.scn
# A private registry so that the demo reads no one's settings.
export ORCHELON_REGISTRY_ROOT="$(mktemp -d)"
trap 'rm -rf "$ORCHELON_REGISTRY_ROOT"' EXIT
"$build/cli/orchelon-cli" text examples/demo.scn
