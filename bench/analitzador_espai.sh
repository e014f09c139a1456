#!/usr/bin/env bash
# The space scan side by side with du and gdu on a generated tree of 400,000 files in
# 100,000 folders (kept in $VARDEL_BENCH_ARBRE, /tmp/vardel_bench_espai by default).
# Installs Debian's gdu when it is missing.
set -euo pipefail
arrel="$(cd "$(dirname "$0")/.." && pwd)"
"$arrel/scripts/setup" bench
cmake -S "$arrel" -B "$arrel/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARDEL_TESTS=OFF -DVARDEL_BENCH=ON >/dev/null
cmake --build "$arrel/build-bench" --target vardel_bench_analitzador_espai
exec "$arrel/build-bench/bench/vardel_bench_analitzador_espai" "$@"
