#!/usr/bin/env bash
# The module exports `_mod_descrip` and nothing else, in every build, and the
# Windows DLL imports only the system's own DLLs.
set -euo pipefail
cd "$(dirname "$0")/../.."
fail=0

for preset in native linux-i386 asan; do
  f=build/$preset/qor_imageproc.p
  [ -f "$f" ] || continue
  defined=$(nm -D --defined-only "$f" | awk '{print $3}' | sort -u)
  if [ "$defined" != "_mod_descrip" ]; then
    echo "FAIL $f defines more than _mod_descrip: $defined"; fail=1
  else
    echo "ok   $f exports _mod_descrip only"
  fi
done

f=build/win32/qor_imageproc.p
if [ -f "$f" ]; then
  dump=$(i686-w64-mingw32-objdump -p "$f")
  exports=$(awk '/\[Ordinal\/Name Pointer\] Table/{on=1; next} on && /^[ \t]*\[/{print $NF} on && /^$/{on=0}' <<<"$dump" | sort -u)
  if [ "$exports" != "_mod_descrip" ]; then
    echo "FAIL $f exports: $exports"; fail=1
  else
    echo "ok   $f exports _mod_descrip only"
  fi
  imports=$(awk '/DLL Name:/{print tolower($3)}' <<<"$dump" | sort -u)
  for dll in $imports; do
    case "$dll" in
      kernel32.dll|msvcrt.dll|user32.dll|advapi32.dll|ucrtbase.dll|api-ms-win-*) ;;
      *) echo "FAIL $f imports $dll, which is not a system DLL"; fail=1 ;;
    esac
  done
  [ $fail -eq 0 ] && echo "ok   $f imports only system DLLs: $(echo $imports)"
fi
exit $fail
