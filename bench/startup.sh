#!/bin/sh
# Start-up cost of assignops next to /bin/true: instructions and wall time.
#
#   bench/startup.sh PATH/TO/assignops [SAMPLES [RUNS]]
#
# The program exists to print eleven lines, so what it costs is start-up.
# Beside /bin/true it is measured against the same lines written through C's
# stdio by a program linked the same way (build/.../bench/stdio_baseline,
# which `cmake --build BUILD --target stdio_baseline` makes), so that the
# figure shows what the C++ streams cost. There is no goal to meet, but the
# figure should not grow without a reason.
# - Instructions: callgrind counts them rather than time, so the figure
#   repeats on a busy machine.
# - Wall time: SAMPLES pairs (default 21), each RUNS runs (default 200) of
#   the program and then RUNS of /bin/true, interleaved so that a change in
#   the machine's load hits both alike; the median of the pairs' ratios.
# Both programs run in the same empty environment, so the figures do not
# depend on the caller's. A benchmark reports; it is never a test, and it
# builds nothing.

program=${1:?usage: bench/startup.sh PATH/TO/assignops [SAMPLES [RUNS]]}
samples=${2:-21}
runs=${3:-200}
stdio_baseline=$(dirname "$program")/bench/stdio_baseline

valgrind=$(command -v valgrind) || { echo "startup.sh: valgrind is not installed" >&2; exit 2; }
[ -x "$program" ] || { echo "startup.sh: $program is not an executable" >&2; exit 2; }
[ -x /bin/true ] || { echo "startup.sh: there is no /bin/true to compare with" >&2; exit 2; }
case $(date +%N) in
    *[!0-9]* | "") echo "startup.sh: this date cannot print nanoseconds (+%N)" >&2; exit 2 ;;
esac
case $program in
    /*) ;;
    *) program=$PWD/$program ;;
esac

# Prints the number of instructions that one run of the command executes.
instructions() {
    env -i "$valgrind" --tool=callgrind --callgrind-out-file=/dev/null "$@" </dev/null 2>&1 >/dev/null |
        sed -n 's/^==[0-9]*== Collected : *\([0-9]*\)$/\1/p'
}

# Prints the nanoseconds that RUNS runs of the command take, from a shell
# whose environment is empty too.
elapsed() {
    start=$(date +%s%N)
    # shellcheck disable=SC2016 # the inner shell expands them
    env -i /bin/sh -c 'unset PWD; i=0
        while [ "$i" -lt "$2" ]; do "$1" </dev/null >/dev/null; i=$((i + 1)); done' \
        sh "$1" "$runs"
    end=$(date +%s%N)
    echo $((end - start))
}

ours=$(instructions "$program")
baseline=$(instructions /bin/true)
if [ -z "$ours" ] || [ -z "$baseline" ]; then
    echo "startup.sh: callgrind gave no count" >&2
    exit 2
fi
if [ -x "$stdio_baseline" ]; then
    stdio=$(instructions "$stdio_baseline")
    echo "C stdio, linked the same way: $stdio instructions ($stdio_baseline)"
else
    echo "no $stdio_baseline to compare with: cmake --build $(dirname "$program") --target stdio_baseline"
fi

ratios=
sample=0
while [ "$sample" -lt "$samples" ]; do
    ours_ns=$(elapsed "$program")
    true_ns=$(elapsed /bin/true)
    ratios="$ratios $ours_ns/$true_ns"
    sample=$((sample + 1))
done

echo "$ratios" | tr ' ' '\n' | awk -F/ -v ours="$ours" -v baseline="$baseline" \
    -v name="$program" -v runs="$runs" '
NF == 2 { ratio[++n] = $1 / $2; ns += $1; true_ns += $2 }
END {
    for (i = 2; i <= n; i++)
        for (j = i; j > 1 && ratio[j - 1] > ratio[j]; j--) {
            t = ratio[j]; ratio[j] = ratio[j - 1]; ratio[j - 1] = t
        }
    median = n % 2 ? ratio[(n + 1) / 2] : (ratio[n / 2] + ratio[n / 2 + 1]) / 2
    instr = ours / baseline
    printf "%-40s %12d instructions %9.1f us a run\n", name, ours, ns / (n * runs) / 1000
    printf "%-40s %12d instructions %9.1f us a run\n", "/bin/true", baseline, true_ns / (n * runs) / 1000
    printf "instructions: %.2f times /bin/true\n", instr
    printf "wall time:    %.2f times /bin/true (median of %d paired samples of %d runs, from %.2f to %.2f)\n", median, n, runs, ratio[1], ratio[n]
}'
