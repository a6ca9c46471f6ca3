#!/usr/bin/env bash
# Runs the black-box test programs of the linux-i386 build (the ones that load
# the module file, listed by the build in module_tests.txt) once each under
# valgrind memcheck: no invalid access, no use of uninitialised memory, and no
# definite or indirect leak. Expects build/linux-i386 to be built already (CI
# builds it before the checks).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/linux-i386
list=$build/module_tests.txt
if [ ! -f "$list" ]; then
  echo "FAIL $list is missing: build the linux-i386 preset first"; exit 1
fi
# Death tests fork a child that faults on purpose.
filter='-*DeathTest*'
status=0
ran=0
while read -r program; do
  [ -n "$program" ] || continue
  if [ ! -x "$build/$program" ]; then
    echo "FAIL $build/$program is not built"; status=1; continue
  fi
  log=$build/$program.valgrind.log
  if (cd "$build" && valgrind --error-exitcode=1 --leak-check=full \
        --errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect \
        "./$program" --gtest_filter="$filter" >"$(basename "$log")" 2>&1); then
    echo "ok   $program under valgrind: $(grep -E 'ERROR SUMMARY' "$log" | sed 's/^==[0-9]*== //')"
  else
    echo "FAIL $program under valgrind"; tail -40 "$log"; status=1
  fi
  ran=$((ran + 1))
done <"$list"
[ "$ran" -gt 0 ] || { echo "FAIL no black-box program listed in $list"; status=1; }
exit $status
