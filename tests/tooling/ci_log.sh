#!/bin/sh
# ci_log.sh ROOT: .ci/run keeps its log in a private file of its own temporary folder (so two
# runs at once never share one), prints each stage's time and the summary from it and leaves
# nothing behind.
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/repo/.ci" "$work/repo/scripts" "$work/tmp"
cp "$root/.ci/run" "$work/repo/.ci/run"
# A stand-in for the test run: it reports which files its temporary folder holds meanwhile.
cat > "$work/repo/scripts/test.sh" <<'STUB'
echo "files in the temporary folder: $(ls "$TMPDIR" | tr '\n' ' ')"
echo "100% tests passed, 0 tests failed out of 1"
STUB
echo 'echo "format: every C++ file as clang-format writes it"' > "$work/repo/scripts/check_format.sh"
out=$(PONDRA_CI_SANITIZERS=0 TMPDIR="$work/tmp" bash "$work/repo/.ci/run" 2>&1)
status=$?
echo "$out"
fail() { echo "ci_log: $1" >&2; exit 1; }
[ "$status" -eq 0 ] || fail "exit status $status"
echo "$out" | grep -q '^files in the temporary folder: pondra-ci\.' || fail "the log is not a file of the run's own temporary folder"
echo "$out" | sed -n '/---- ctest summary ----/,$p' | grep -q '^100% tests passed' || fail "the summary was not read back from the log"
echo "$out" | sed -n '/---- stage times ----/,/---- ctest summary ----/p' | grep -q '^format: [0-9]* s$' || fail "the stage times were not printed"
[ -z "$(ls -A "$work/tmp")" ] || fail "the log was left behind: $(ls -A "$work/tmp")"
exit 0
