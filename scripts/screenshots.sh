#!/usr/bin/env bash
# The documentation's pictures of the Insert/Modify dialog, taken under Xvfb with a minimal window
# manager (twm) so that each window shows its own title bar:
#   scripts/screenshots.sh BUILD_DIR [OUT_DIR]   (OUT_DIR: docs/screenshots)
set -euo pipefail
build=${1:?usage: scripts/screenshots.sh BUILD_DIR [OUT_DIR]}
out=${2:-docs/screenshots}
here=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

xvfb-run -a -s '-screen 0 1280x1024x24' bash -c '
  LC_ALL=C twm -f "$1" 2>/dev/null & wm=$!
  sleep 1
  "$2/tools/screenshots/dialog_screenshots" "$3/dialogs"
  status=$?
  kill $wm
  exit $status' _ "$here/tools/screenshots/twmrc" "$build" "$scratch"

for name in insert-set-and-start wait-page register-statistics-page refused-value refused-line-message; do
  cp "$scratch/dialogs/$name.png" "$out/dialog-$name.png"
done
