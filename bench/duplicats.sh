#!/usr/bin/env bash
# The exact-duplicate search side by side with jdupes, rdfind and rmlint (installed from
# Debian when missing; a tool that still is missing is left out), on four trees whose pairs
# differ in different places, and the hashing line. Arguments go to the bench:
# --fitxers N (450 by default: about 7.5 GiB, so that the tree stays in the page cache),
# --arbre CARPETA, --mantenir.
set -euo pipefail
arrel="$(cd "$(dirname "$0")/.." && pwd)"
"$arrel/scripts/setup" bench
cmake -S "$arrel" -B "$arrel/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARDEL_TESTS=OFF -DVARDEL_BENCH=ON >/dev/null
cmake --build "$arrel/build-bench" --target vardel_bench_duplicats
exec "$arrel/build-bench/bench/vardel_bench_duplicats" "$@"
