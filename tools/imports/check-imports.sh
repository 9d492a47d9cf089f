#!/usr/bin/env bash
# Checks that shipped binaries load on the oldest Windows they are made for: each must be a
# 32-bit (x86) file whose PE header asks for no newer Windows than XP (OS and subsystem
# version 5.1 or lower), importing only from DLLs that Windows XP has (or from the shipped
# DLLs beside it) and no function that Windows added after the file's floor, by the lists
# that later-functions.sh makes.
# Usage: check-imports.sh LISTS FILE[:FLOOR]...   FLOOR: 0501 (Windows XP SP3, the default)
#        or 0600 (Windows Vista, for what only Windows 6 and later load).
# Prints every offending import and the number found; fails when there is any.
set -euo pipefail
export LC_ALL=C
lists=$1
shift
objdump=i686-w64-mingw32-objdump

# The lists must know the functions that once kept the program from starting on XP, and ones
# the headers declare unguarded though 32-bit XP lacks them: an empty or broken list would
# pass everything.
for sentinel in api-later-than-0501.txt:GetTickCount64 api-later-than-0501.txt:SetThreadDescription \
    api-later-than-0501.txt:InitializeConditionVariable api-later-than-0600.txt:SetThreadDescription \
    api-later-than-0501.txt:GetThreadId api-later-than-0501.txt:RegGetValueW \
    msvcrt-later-than-0501.txt:wcscpy_s; do
    if ! grep -qx "${sentinel#*:}" "$lists/${sentinel%%:*}"; then
        echo "list $lists/${sentinel%%:*} lacks ${sentinel#*:}: not made from the Windows headers?" >&2
        exit 2
    fi
done

# Windows XP's own DLLs that the tree's binaries import; another DLL needs checking first.
xp_dlls="advapi32.dll comctl32.dll comdlg32.dll gdi32.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll"
xp_dlls="$xp_dlls quartz.dll shell32.dll shlwapi.dll user32.dll winmm.dll ws2_32.dll"
shipped_dlls=""
for entry in "$@"; do
    shipped_dlls="$shipped_dlls $(basename "${entry%%:*}" | tr '[:upper:]' '[:lower:]')"
done

found=0
for entry in "$@"; do
    file=${entry%%:*}
    floor=0501
    [ "$entry" != "$file" ] && floor=${entry##*:}
    name=$(basename "$file")
    if ! "$objdump" -f "$file" | grep -q 'file format pei-i386$'; then
        echo "$name: not a 32-bit (x86) Windows binary"
        found=$((found + 1))
        continue
    fi
    headers=$("$objdump" -p "$file")
    for field in OSystem Subsystem; do
        major=$(awk -v f="Major${field}Version" '$1 == f { print $2 }' <<<"$headers")
        minor=$(awk -v f="Minor${field}Version" '$1 == f { print $2 }' <<<"$headers")
        if [ $((major * 100 + minor)) -gt 501 ]; then
            echo "$name: asks for Windows $major.$minor ($field version in its PE header)"
            found=$((found + 1))
        fi
    done
    # The import tables: "DLL Name: X" and then one "<address> <ordinal> <hint> <name>" a
    # function, or "<address> <ordinal> <none> <none>" for one imported by ordinal: "#ordinal".
    imports=$(awk '/^\tDLL Name: / { dll = tolower($3) } /^\t[0-9a-f]+ +[^ ]+ +[0-9a-f]+ +[A-Za-z_?@$]/ { if (dll != "") print dll, $4 }
                   /^\t[0-9a-f]+ +[0-9]+ +<none> +<none>$/ { if (dll != "") print dll, "#" $2 }
                   /^$/ { if (dll != "") dll = "" }' <<<"$headers")
    while read -r dll function; do
        [ -n "$dll" ] || continue
        reason=""
        case " $xp_dlls $shipped_dlls " in
            *" $dll "*) ;;
            *) reason="from a DLL Windows XP lacks" ;;
        esac
        # Our own DLLs may export by ordinal; Windows' ordinals differ between its versions.
        if [ -z "$reason" ] && [ "${function:0:1}" = "#" ]; then
            case " $shipped_dlls " in
                *" $dll "*) ;;
                *) reason="imported by ordinal, which the check cannot name" ;;
            esac
        fi
        if [ -z "$reason" ] && grep -qx "$function" "$lists/api-later-than-$floor.txt"; then
            reason="later than the floor $floor"
        fi
        if [ -z "$reason" ] && [ "$dll" = msvcrt.dll ] && [ "$floor" = 0501 ] \
            && grep -qx "$function" "$lists/msvcrt-later-than-0501.txt"; then
            reason="missing from Windows XP's msvcrt.dll"
        fi
        if [ -n "$reason" ]; then
            echo "$name: $dll!$function ($reason)"
            found=$((found + 1))
        fi
    done <<<"$imports"
done
echo "$found imports or headers newer than the binaries' floors in $# files"
[ "$found" -eq 0 ]
