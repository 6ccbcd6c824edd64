#!/usr/bin/env bash
# Runs one libFuzzer target for a short fixed budget over its seed corpus.
# FUZZ_SECONDS overrides the budget.
set -euo pipefail
target=$1
corpus=$2
mkdir -p "$corpus"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
exec "$target" -max_total_time="${FUZZ_SECONDS:-20}" -rss_limit_mb=2048 \
  -artifact_prefix="$work/" "$work" "$corpus"
