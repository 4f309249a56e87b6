#!/usr/bin/env bash
# Regenerates the golden set (expected/ and the "  = ..." lines of manifest.txt) from varsel-batch and the inputs of COMMIT, after a deliberate product change: tests/golden/regenerate.sh [COMMIT] (default HEAD).
# The commit is checked out in a temporary worktree and built there (no GUI); the harness and
# the case list are this tree's tests/golden, linked into the worktree, so the files land here.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
commit=$(git -C "$repo" rev-parse --verify "${1:-HEAD}^{commit}")
work=$(mktemp -d "${TMPDIR:-/tmp}/varsel-golden-XXXXXX")
cleanup() { git -C "$repo" worktree remove --force "$work/src" >/dev/null 2>&1 || true; rm -rf "$work"; }
trap cleanup EXIT

git -C "$repo" worktree add --detach "$work/src" "$commit" >/dev/null
rm -rf "$work/src/tests/golden"
ln -s "$repo/tests/golden" "$work/src/tests/golden"
grep -q '^add_subdirectory(golden)' "$work/src/tests/CMakeLists.txt" ||
  printf '\nadd_subdirectory(golden)\n' >> "$work/src/tests/CMakeLists.txt"
cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVARSEL_GUI=OFF -DVARSEL_BENCH=OFF >/dev/null
cmake --build "$work/build" --target test_golden varsel-batch -j "${JOBS:-2}"
mkdir -p "$work/tmp"
TMPDIR="$work/tmp" LANG=C.UTF-8 LC_ALL=C.UTF-8 \
  "$work/build/tests/golden/test_golden" --regenerate "$work/build/src/varsel-batch"
echo "golden set regenerated from $commit; review: git -C $repo diff --stat -- tests/golden"
