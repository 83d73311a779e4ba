#!/bin/sh
# Builds the demo archive twice from a clean staging folder and fails unless
# both are byte-identical, the client's archive reader reads every entry of
# it back, the demo screen built from it draws and answers a click
# (test_dx9's DemoScreen) and the client opens its game window on it
# (test_main's MainFlow).  Run by CTest as archivemgr_content_demo.
#   check-demo.sh BUILD_DIR PYTHON          (with a display: tools/with-display)
set -e
build=$(cd "$1" && pwd)
python=$2
src=$(cd "$(dirname "$0")/../.." && pwd)
out=$build/demo-check
rm -rf "$out"
mkdir -p "$out"
export VX_BUILD_DIR="$build"
"$python" "$src/tools/vxcontent/stage-fonts.py" "$src/content/demo/demo.vxm" "$out/fonts"
"$python" "$src/tools/vxcontent/stage-portal.py" "$build" "$out/fonts"
for name in first second; do
    "$src/tools/wine-run" "$build/vxcontent.exe" build "Z:$src/content/demo/demo.vxm" "Z:$out/fonts" \
        "Z:$out/$name.dat"
done
cmp "$out/first.dat" "$out/second.dat"
echo "content: two builds of the demo archive are byte-identical"
export VX_DEMO_ARCHIVE="Z:$out/first.dat"
"$src/tools/wine-run" "$build/test_archivemgr.exe" --gtest_filter='ContentDemo.*'
# The display and Wine server are those of the caller (make test's, or
# tools/with-display around this script): a display of our own would stop
# the Wine server that the other test programs share.
"$src/tools/wine-run" "$build/test_dx9.exe" --gtest_filter='DemoScreen.*:PregameScene.*:GameViewGolden.*'
# The client itself opens its game window on the archive (test_main's start-up
# flow, against the file peer for the splash's files).
"$src/tools/wine-run" "$build/test_main.exe" --gtest_filter='MainFlow.TheGameWindowOpensOnTheDemoArchive'
