#!/bin/sh
# GDAL's viewshed on the height grid of bench_mapvis (the same window, the
# same eye), for comparison with the grid's full update.  Needs Debian's
# gdal-bin (gdal_viewshed); BUILD is the x86_64 build folder.
set -eu
BUILD=${BUILD:-build/x86_64}
command -v gdal_viewshed >/dev/null || { echo "mapvis-gdal: gdal_viewshed is missing (apt-get install gdal-bin)"; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
VX_BUILD_DIR=$PWD/$BUILD tools/wine-run "$BUILD/bench/bench_mapvis.exe" "$(winepath -w "$dir/dem.asc" 2>/dev/null || echo "$dir/dem.asc")"
start=$(date +%s.%N)
gdal_viewshed -q -ox 41472 -oy 41472 -oz 250 -md 38400 "$dir/dem.asc" "$dir/view.tif"
end=$(date +%s.%N)
echo "mapvis-gdal: gdal_viewshed over the same 801 x 801 samples: $(echo "($end - $start) * 1000" | bc) ms (process included)"
