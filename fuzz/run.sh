#!/bin/sh
# Runs the fuzz targets built in OUT, at most JOBS at a time.
#   run.sh test OUT SECONDS JOBS   every seed and regression input, then
#                                  fuzzing from the seeds in a scratch corpus
#                                  (the short pass of make test): SECONDS is
#                                  the whole pass's budget, shared out among
#                                  the targets (at least 3 s each)
#   run.sh fuzz OUT SECONDS JOBS   SECONDS of fuzzing on the corpus kept in
#                                  OUT/corpus/<target> (make fuzz)
# Findings land in OUT/findings/<target>/; a finding or a failed regression
# input fails the run.  Ends with a "fuzz: N passed, N failed" line.
set -u
here=$(dirname "$0")

if [ "$1" = one ]; then
    mode=$2 out=$3 seconds=$4 t=$5
    log="$out/logs/$t.log"
    findings="$out/findings/$t"
    mkdir -p "$out/logs" "$findings"
    dirs=""
    for d in "$here/corpus/$t" "$here/regress/$t"; do
        [ -d "$d" ] && dirs="$dirs $d"
    done
    dict=""
    [ -f "$here/dict/$t.dict" ] && dict="-dict=$here/dict/$t.dict"
    opts="-timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=$findings/"
    # fuzz.mk's LEAK_BATCH: no leak scan per run; the corpus is checked once
    # after the fuzzing instead (below).
    batch=$(sed -e ':a' -e '/\\$/N; s/\\\n//; ta' "$here/fuzz.mk" | sed -n 's/^LEAK_BATCH *[:+]= *//p')
    leaks=""
    case " $(echo $batch) " in *" $t "*) leaks="-detect_leaks=0" ;; esac
    : > "$log"
    if [ ! -x "$out/$t" ]; then
        echo "fuzz: $t is not built in $out"
        exit 1
    fi
    if [ "$mode" = test ]; then
        # libFuzzer runs every seed and regression input before it mutates
        # any: a failure before its INITED line is one of them.
        work="$out/scratch/$t"
        rm -rf "$work"
    else
        work="$out/corpus/$t"
    fi
    mkdir -p "$work"
    if ! "$out/$t" -max_total_time="$seconds" $opts $leaks $dict "$work" $dirs >> "$log" 2>&1; then
        if ! grep -q -E '^#[0-9]+[[:space:]]+INITED' "$log"; then
            echo "fuzz: $t failed on a seed or regression input (log: $log)"
            exit 1
        fi
        echo "fuzz: $t failed: $(grep -m1 -E 'ERROR|Assertion failed|runtime error' "$log")"
        echo "fuzz: $t input kept in $(grep -o "$findings/[^ ]*" "$log" | tail -1) (log: $log)"
        exit 1
    fi
    # The leak pass: every input kept (seeds, regression inputs and what the
    # fuzzing added) runs once more, checked for leaks as libFuzzer checks a
    # seed.
    if [ -n "$leaks" ] && ! "$out/$t" -runs=0 $opts "$work" $dirs > "$log.leaks" 2>&1; then
        echo "fuzz: $t failed its leak pass: $(grep -m1 -E 'ERROR|Assertion failed|runtime error' "$log.leaks")"
        echo "fuzz: $t input kept in $(grep -o "$findings/[^ ]*" "$log.leaks" | tail -1) (log: $log.leaks)"
        exit 1
    fi
    stats=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 | sed -E 's/.*(cov: [0-9]+ ft: [0-9]+ corp: [^ ]+).*/\1/')
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    echo "fuzz: $t: ${runs:-0} runs in ${seconds}s, ${rate:-0} exec/s, $stats"
    exit 0
fi

mode=$1 out=$2 seconds=$3 jobs=$4
# The list may go on over continued lines, and later lines add to it.
targets=$(sed -e ':a' -e '/\\$/N; s/\\\n//; ta' "$here/fuzz.mk" | sed -n 's/^TARGETS *[:+]= *//p')
if [ "$mode" = test ]; then
    count=$(echo $targets | wc -w)
    seconds=$((seconds * jobs / count))
    [ "$seconds" -lt 3 ] && seconds=3
fi
results="$out/logs/results"
mkdir -p "$out/logs"
for t in $targets; do echo "$t"; done |
    xargs -P "$jobs" -I{} sh -c 'sh "$0" one "$1" "$2" "$3" "$4" && echo pass >> "$5" || echo fail >> "$5"' \
        "$0" "$mode" "$out" "$seconds" {} "$results.$$"
passed=$(grep -c pass "$results.$$")
failed=$(grep -c fail "$results.$$")
rm -f "$results.$$"
echo "fuzz: $passed passed, $failed failed"
[ "$failed" = 0 ]
