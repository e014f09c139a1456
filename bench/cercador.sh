#!/usr/bin/env bash
# The finder's search side by side with fd and find on the space scan's generated tree
# (kept in $VARDEL_BENCH_ARBRE, /tmp/vardel_bench_espai by default). Installs Debian's fd-find
# when it is missing.
set -euo pipefail
arrel="$(cd "$(dirname "$0")/.." && pwd)"
"$arrel/scripts/setup" bench
cmake -S "$arrel" -B "$arrel/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARDEL_TESTS=OFF -DVARDEL_BENCH=ON >/dev/null
cmake --build "$arrel/build-bench" --target vardel_bench_cercador
exec "$arrel/build-bench/bench/vardel_bench_cercador" "$@"
