#!/usr/bin/env bash
# Takes the user guide's screenshots from the real program: the Qt tests drive
# the windows offscreen and save what they show (ZYMO_SCREENSHOT), so the
# pictures in docs/user-guide/images stay true as the program changes.
# Usage: scripts/user_guide_shots.sh [BUILD_DIR]   (after make build)
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
images="$root/docs/user-guide/images"
mkdir -p "$images"
export QT_QPA_PLATFORM=offscreen ZYMO_SCREENSHOT="$images/guide"
"$root/$build/bin/gui_tests" computesAnExampleThroughTheF9Action scansAParameterIntoTheScanViews \
  logarithmicAxesShowDecades resultWindowsDockAsTabsBesideTheScheme importsComputesAndExportsSbml > /dev/null
"$root/$build/bin/gui_estimation_tests" > /dev/null || true
ls "$images"
