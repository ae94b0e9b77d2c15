#!/usr/bin/env bash
# Fails when a tracked C++ file is not as clang-format (the project's .clang-format) writes it;
# `clang-format -i FILE` mends one.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
echo "format: every C++ file as clang-format writes it"
