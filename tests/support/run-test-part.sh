#!/usr/bin/env bash
# Runs part I of N of a Qt Test program: of its rows, every function's in order as -datatags lists them
# (a function without a table is one row), every Nth from the Ith. Taken in turn, the slow rows of one
# long table spread over the parts. A row added to a table, or a function added, lands in a part by
# itself.
#
# Usage: run-test-part.sh I N PROGRAM [ARGS...]
set -euo pipefail
part=$1 parts=$2
shift 2
if ! [[ $part =~ ^[0-9]+$ && $parts =~ ^[0-9]+$ ]] || ((part < 1 || part > parts)); then
    echo "run-test-part.sh: part $part of $parts?" >&2
    exit 2
fi

# Each line: "<class> <function>" or "<class> <function> <tag>"; the tag may hold spaces.
listing=$("$@" -datatags)
rows=()
while IFS= read -r line; do
    [[ -z $line ]] && continue
    rest=${line#* }
    [[ $rest == "$line" ]] && continue
    if [[ $rest == *" "* ]]; then
        # Qt Test takes "function:tag" for one row of a table.
        rows+=("${rest%% *}:${rest#* }")
    else
        rows+=("$rest")
    fi
done <<<"$listing"
if ((${#rows[@]} == 0)); then
    echo "run-test-part.sh: $1 lists no test functions" >&2
    exit 2
fi

mine=()
for ((i = part - 1; i < ${#rows[@]}; i += parts)); do
    mine+=("${rows[i]}")
done
if ((${#mine[@]} == 0)); then
    echo "run-test-part.sh: part $part of $parts has no rows (${#rows[@]} in all)"
    exit 0
fi
exec "$@" "${mine[@]}"
