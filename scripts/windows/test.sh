#!/usr/bin/env bash
# Tests the Windows build (scripts/windows/build.sh) under Wine, on a virtual
# display, in a Wine prefix of its own made fresh under the build folder:
#
#   1. the cross-built core and tool tests, each under a time limit; a test
#      that fails, crashes, hangs or prints no totals fails the run;
#   2. orcavix-tool.exe dump, apply and pdf on the example, import from the
#      .xlsx and .ods workbooks of the tests and export to .xlsx, in a plain
#      folder and in "C:\Licitações", compared with the Linux build's
#      orcavix-tool on the same inputs: dump's output and the applied and
#      imported files byte for byte, the PDF's text (pdftotext: a PDF carries
#      its creation date and ids), the exported workbook's parts (but for the
#      time it was made);
#   3. the installer run silently into the prefix, the installed program
#      started from Program Files: the example loaded, a price typed and saved
#      (Ctrl+S), a screenshot kept (wine-test/installed-program.png); while it
#      runs, the installer and the uninstaller refuse (exit 2) and change
#      nothing; nothing under Program Files may change; the uninstaller
#      removes the files and the registrations; then the same for an install
#      "Somente para mim" (/CurrentUser: the user's own folder and HKCU);
#   4. the packed files: the manifest read back from both programs, every DLL
#      they load packed or part of Windows (check-dlls.sh, also shown to fail
#      when a DLL is missing), and a build signed with a throwaway
#      certificate whose programs, setup and uninstaller carry valid
#      signatures.
#
#   scripts/windows/test.sh [tests] [tool] [installer] [package]
#                                               (default: all four)
#
# Every step prints PASS or FAIL; the run fails when any step failed. A part
# left out on the command line is named as not run in the last line.
# Details of a failure are shown indented under it (detail).
#   ORCAVIX_WINDOWS_BUILD_DIR  the Windows build (default build-windows/)
#   ORCAVIX_BUILD_DIR          the Linux build compared with (default build/;
#                              built when its orcavix-tool is missing)
#   ORCAVIX_JOBS               parallel compile jobs for that (default: all
#                              cores)
# It installs the Debian packages it needs itself (Wine, Xvfb, openbox,
# xdotool, ImageMagick, poppler-utils, osslsigncode, icoutils and what the
# Linux build of the tool needs).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${ORCAVIX_WINDOWS_BUILD_DIR:-$root/build-windows}"
linux_build="${ORCAVIX_BUILD_DIR:-$root/build}"
cache="${ORCAVIX_WINDOWS_CACHE:-$HOME/.cache/orcavix-windows}"
prefix="$cache/prefix"
out="$build/wine-test"
triple=x86_64-w64-mingw32
jobs="${ORCAVIX_JOBS:-$(nproc)}"

failures=0
started=()

log() { printf '[test] %s\n' "$*"; }
pass() { printf 'PASS  %s\n' "$*"; }
fail() {
    printf 'FAIL  %s\n' "$*"
    failures=$((failures + 1))
}

# Indents what explains a failure; never fails itself.
detail() {
    sed 's/^/      /' | head -n "${1:-20}" || true
}

cleanup() {
    [ -n "${WINEPREFIX:-}" ] && timeout 30 wineserver -k >/dev/null 2>&1 || true
    local pid
    for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

# wine with a time limit: a program that hangs under Wine is a failure, not
# a test run that never ends.
w() {
    local limit="$1"
    shift
    timeout -k 10 "$limit" wine "$@"
}

# The Windows form of a path: on the prefix's C: drive, or else on Z:, the
# whole Linux file system.
windows_path() {
    local path="$1" drive=Z: rel
    if [[ "$path" == "$WINEPREFIX/drive_c/"* ]]; then
        drive=C:
        path="/${path#"$WINEPREFIX/drive_c/"}"
    fi
    rel="${path//\//\\}"
    printf '%s%s' "$drive" "$rel"
}

setup() {
    # What the Linux build of the tool needs, then what the Windows steps do.
    "$root/scripts/deps.sh"
    "$root/scripts/deps.sh" wine wine64 xvfb xauth openbox xdotool imagemagick \
        poppler-utils osslsigncode openssl icoutils python3 libc-bin
    [ -f "$build/bin/orcavix-tool.exe" ] || {
        echo "No Windows build in $build: run scripts/windows/build.sh first" >&2
        exit 1
    }
    rm -rf "$out"
    mkdir -p "$out"

    # Wine takes its Windows locale from LC_ALL; the machine may not have
    # Brazilian Portuguese compiled, so the test compiles its own copy.
    mkdir -p "$out/locale"
    localedef -i pt_BR -f UTF-8 "$out/locale/pt_BR.UTF-8"
    export LOCPATH="$out/locale" LC_ALL=pt_BR.UTF-8 LANG=pt_BR.UTF-8

    # Wine needs an X display even for programs without windows.
    local n=150
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1366x768x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
    started+=($!)
    export DISPLAY=":$n"
    for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done

    export WINEPREFIX="$out/prefix" WINEDEBUG=-all WINEARCH=win64
    # No Mono or Gecko download prompts.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    log "making the Wine prefix $WINEPREFIX"
    # One wineserver for every call, ended at exit.
    mkdir -p "$WINEPREFIX"
    wineserver -p
    timeout -k 10 300 wineboot -i >"$out/wineboot.log" 2>&1 || {
        cat "$out/wineboot.log" >&2
        echo "wineboot failed" >&2
        exit 1
    }
    # The tests name their fixtures by Linux paths ("/work/.../fixtures"),
    # which Windows reads on the current drive: the same paths on C: lead
    # to the same folders.
    local d
    for d in "$root" "$build"; do
        if [ ! -e "$WINEPREFIX/drive_c$d" ]; then
            mkdir -p "$(dirname "$WINEPREFIX/drive_c$d")"
            ln -s "$d" "$WINEPREFIX/drive_c$d"
        fi
    done
    # Windows' fonts are not there: the metric-compatible ones stand in.
    local font
    w 60 reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Arial /d 'Liberation Sans' /f >/dev/null
    for font in Tahoma Verdana 'MS Shell Dlg' 'MS Shell Dlg 2' 'Segoe UI'; do
        w 60 reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$font" /d 'DejaVu Sans' /f \
            >/dev/null
    done
}

# Where the test executables find Qt, libxml2, ICU and the compiler's
# runtime without being deployed.
build_tree_environment() {
    local gcc_dir
    gcc_dir="$(dirname "$("$triple-g++-posix" -print-file-name=libstdc++-6.dll)")"
    export WINEPATH="Z:${prefix//\//\\}\\bin;Z:${gcc_dir//\//\\};Z:\\usr\\$triple\\lib"
    export QT_PLUGIN_PATH="$prefix/plugins"
}

# ------------------------------------------------------------ 1. unit tests

run_unit_tests() {
    log "core and tool tests under Wine"
    build_tree_environment
    local names
    names="$(cd "$build" && ctest -N -L core | sed -n 's/^ *Test *#[0-9]*: //p')"
    [ -n "$names" ] || {
        fail "no core tests found in $build"
        return
    }
    local name exe result totals
    for name in $names; do
        # The functions that need root, an entry of their own on Linux: here
        # their test runs whole.
        [[ "$name" == *_as_root ]] && continue
        exe="$build/bin/$name.exe"
        result="$out/tests/$name.txt"
        mkdir -p "$out/tests"
        if [ ! -f "$exe" ]; then
            fail "$name: not built"
            continue
        fi
        local status=0
        # QTest's own output file: its console output is lost under Wine
        # when not on a console.
        (cd "$build/tests" && QT_QPA_PLATFORM=offscreen w 600 "$exe" -o "$result,txt" \
            >"$result.log" 2>&1) || status=$?
        totals="$(tr -d '\r' <"$result" | grep -E '^Totals: ' | tail -n 1 || true)"
        if [ "$status" -eq 0 ] && [ -n "$totals" ] && ! grep -q '^Totals: .* [1-9][0-9]* failed' <<<"$totals"; then
            pass "$name: ${totals#Totals: }"
            { tr -d '\r' <"$result" | grep -E '^SKIP ' || true; } | detail 100
        else
            [ "$status" -eq 124 ] && totals="time limit reached"
            fail "$name (exit $status): ${totals:-no totals, see $result}"
            { tr -d '\r' <"$result" | grep -E '^(FAIL!|   Loc:)' || true; } | detail
        fi
    done
}

# ------------------------------------------------------------ 2. the tool

# Built before any comparison: the tool's own output is what is compared.
build_linux_tool() {
    if [ ! -x "$linux_build/bin/orcavix-tool" ]; then
        log "building the Linux orcavix-tool in $linux_build"
        cmake -S "$root" -B "$linux_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
        cmake --build "$linux_build" --target orcavix-tool -j"$jobs" >/dev/null
    fi
}

linux_tool() {
    "$linux_build/bin/orcavix-tool" "$@"
}

windows_tool() {
    w 300 "$build/bin/orcavix-tool.exe" "$@"
}

# The words of a PDF page by page, one a line, the print time (which the
# form shows) replaced: the same text, as the files themselves differ in
# their dates, ids and font subsets. Windows' text shaping joins "fi" and
# "fl" into one glyph (the same letters on paper); read back as letters.
pdf_words() {
    pdftotext -raw "$1" - |
        sed -E -e 's#[0-9]{2}/[0-9]{2}/[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}#<hora>#g' \
            -e 's/ﬁ/fi/g; s/ﬂ/fl/g' |
        tr -s ' \n' '\n\n'
}

pdf_pages() {
    pdfinfo "$1" | sed -n 's/^Pages: *//p'
}

# compare_tool LABEL LINUX_FOLDER WINDOWS_FOLDER: both hold proposta.xml.
compare_tool() {
    local label="$1" lin="$2" win="$3" winpath status_l status_w
    winpath="$(windows_path "$win")"
    local edits="$out/tool/edits.json"

    status_l=0 status_w=0
    linux_tool dump "$lin/proposta.xml" >"$lin/dump.json" 2>"$lin/dump.err" || status_l=$?
    windows_tool dump "$winpath\\proposta.xml" >"$win/dump.json" 2>"$win/dump.err" || status_w=$?
    if [ "$status_l" -eq 0 ] && [ "$status_w" -eq 0 ] && cmp -s "$lin/dump.json" "$win/dump.json"; then
        pass "$label: dump, $(wc -c <"$win/dump.json") bytes, identical"
    else
        fail "$label: dump differs (exit Linux $status_l, Windows $status_w)"
        { cmp "$lin/dump.json" "$win/dump.json" 2>&1 || true; } | detail
        detail 5 <"$win/dump.err"
    fi

    status_l=0 status_w=0
    linux_tool apply "$lin/proposta.xml" "$edits" >"$lin/apply.out" 2>&1 || status_l=$?
    windows_tool apply "$winpath\\proposta.xml" "$(windows_path "$edits")" >"$win/apply.out" 2>&1 ||
        status_w=$?
    if [ "$status_l" -eq 0 ] && [ "$status_w" -eq 0 ] && cmp -s "$lin/apply.out" "$win/apply.out" &&
        cmp -s "$lin/proposta.xml" "$win/proposta.xml" &&
        ! cmp -s "$lin/proposta.xml" "$root/examples/proposta_exemplo.xml"; then
        pass "$label: apply, saved file identical ($(wc -c <"$win/proposta.xml") bytes)"
    else
        fail "$label: apply differs (exit Linux $status_l, Windows $status_w)"
        { cmp "$lin/proposta.xml" "$win/proposta.xml" 2>&1 || true; } | detail
        detail 5 <"$win/apply.out"
    fi
    if [ -n "$(find "$win" -name '.proposta.xml.saving-*')" ]; then
        fail "$label: apply left a temporary file"
    fi

    status_l=0 status_w=0
    linux_tool pdf "$lin/proposta.xml" "$lin/proposta.pdf" >"$lin/pdf.out" 2>&1 || status_l=$?
    windows_tool pdf "$winpath\\proposta.xml" "$winpath\\proposta.pdf" >"$win/pdf.out" 2>&1 ||
        status_w=$?
    if [ "$status_l" -eq 0 ] && [ "$status_w" -eq 0 ] && [ -s "$win/proposta.pdf" ]; then
        pdf_words "$lin/proposta.pdf" >"$lin/proposta.txt"
        pdf_words "$win/proposta.pdf" >"$win/proposta.txt"
        if cmp -s "$lin/proposta.txt" "$win/proposta.txt"; then
            pass "$label: pdf, the same words on the same pages ($(pdf_pages "$win/proposta.pdf") pages)"
        else
            fail "$label: pdf text differs"
            { diff "$lin/proposta.txt" "$win/proposta.txt" || true; } | detail
        fi
    else
        fail "$label: pdf (exit Linux $status_l, Windows $status_w)"
        detail 5 <"$win/pdf.out"
    fi
}

# The parts of a workbook, one per line with its checksum, the time it was
# made (docProps/core.xml) taken out: the same workbook, made at another time.
workbook_parts() {
    python3 - "$1" <<'EOF'
import hashlib, re, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    for name in sorted(z.namelist()):
        data = z.read(name)
        if name == "docProps/core.xml":
            data = re.sub(rb"<dcterms:(created|modified)[^>]*>[^<]*<", rb"<dcterms:\1><", data)
        print(name, hashlib.sha256(data).hexdigest())
EOF
}

# compare_sheets LABEL LINUX_FOLDER WINDOWS_FOLDER: prices imported from the
# workbooks Calc wrote (.xlsx, and the second sheet of the .ods), then the
# fill-in workbook exported; what is said and written is the same.
compare_sheets() {
    local label="$1" lin="$2" win="$3" winpath status_l status_w sheet args
    winpath="$(windows_path "$win")"
    cp "$root/tests/fixtures/sheet/proposta.xml" "$lin/planilha.xml"
    cp "$root/tests/fixtures/sheet/proposta.xml" "$win/planilha.xml"
    for sheet in pasta.xlsx "pasta.ods --sheet Outra"; do
        read -r -a args <<<"$sheet"
        local fixture="$root/tests/fixtures/sheet/${args[0]}"
        status_l=0 status_w=0
        linux_tool import "$lin/planilha.xml" "$fixture" "${args[@]:1}" >"$lin/import.out" 2>&1 ||
            status_l=$?
        windows_tool import "$winpath\\planilha.xml" "$(windows_path "$fixture")" "${args[@]:1}" \
            >"$win/import.out" 2>&1 || status_w=$?
        if [ "$status_l" -eq 0 ] && [ "$status_w" -eq 0 ] &&
            cmp -s "$lin/import.out" "$win/import.out" &&
            cmp -s "$lin/planilha.xml" "$win/planilha.xml"; then
            pass "$label: import $sheet, the same report, saved file identical"
        else
            fail "$label: import $sheet differs (exit Linux $status_l, Windows $status_w)"
            { diff "$lin/import.out" "$win/import.out" || true; } | detail
            { cmp "$lin/planilha.xml" "$win/planilha.xml" 2>&1 || true; } | detail
        fi
    done
    if cmp -s "$lin/planilha.xml" "$root/tests/fixtures/sheet/proposta.xml"; then
        fail "$label: the imports changed nothing"
    fi

    status_l=0 status_w=0
    linux_tool export "$lin/planilha.xml" "$lin/planilha.xlsx" >"$lin/export.out" 2>&1 || status_l=$?
    windows_tool export "$winpath\\planilha.xml" "$winpath\\planilha.xlsx" >"$win/export.out" 2>&1 ||
        status_w=$?
    if [ "$status_l" -eq 0 ] && [ "$status_w" -eq 0 ] && [ -s "$win/planilha.xlsx" ] &&
        workbook_parts "$lin/planilha.xlsx" >"$lin/planilha.parts" &&
        workbook_parts "$win/planilha.xlsx" >"$win/planilha.parts" &&
        cmp -s "$lin/planilha.parts" "$win/planilha.parts"; then
        pass "$label: export .xlsx, the same $(wc -l <"$win/planilha.parts") parts"
    else
        fail "$label: export .xlsx differs (exit Linux $status_l, Windows $status_w)"
        { diff "$lin/planilha.parts" "$win/planilha.parts" || true; } | detail
        detail 5 <"$win/export.out"
    fi
}

run_tool_comparison() {
    log "orcavix-tool.exe against the Linux orcavix-tool"
    build_linux_tool
    build_tree_environment
    mkdir -p "$out/tool"
    # Prices for two items and the supplier's name, with accents.
    cat >"$out/tool/edits.json" <<'EOF'
[{"proposal": 0, "item": 1, "field": "Valor", "value": 12.5},
 {"proposal": 0, "item": 2, "field": "Valor", "value": 3},
 {"proposal": 0, "field": "Nome", "value": "Papelaria São João Ltda"}]
EOF
    local plain_l="$out/tool/linux" plain_w="$WINEPREFIX/drive_c/propostas"
    local accented_l="$out/tool/linux-Licitações" accented_w="$WINEPREFIX/drive_c/Licitações"
    local d
    for d in "$plain_l" "$plain_w" "$accented_l" "$accented_w"; do
        mkdir -p "$d"
        cp "$root/examples/proposta_exemplo.xml" "$d/proposta.xml"
    done
    compare_tool "example" "$plain_l" "$plain_w"
    compare_tool "example in C:\\Licitações" "$accented_l" "$accented_w"
    compare_sheets "workbooks" "$plain_l" "$plain_w"
    compare_sheets "workbooks in C:\\Licitações" "$accented_l" "$accented_w"
}

# ------------------------------------------------------------ 3. installer

# Every file under Program Files\Orcavix with its checksum.
installed_listing() {
    (cd "$1" && find . -type f -print0 | sort -z | xargs -0 md5sum)
}

# Every file with its size and its Linux change time, which any write
# moves (the installer gives the files it writes their original times of
# last write): a file written again with the same content shows too.
stamped_listing() {
    (cd "$1" && find . -type f -printf '%P %s %C@\n' | sort)
}

has_key() {
    w 60 reg query "$1" >/dev/null 2>&1
}

# Runs the uninstaller of the copy in $1 in its own folder and gives its exit
# code (started plainly, it copies itself away and returns at once). Through
# a batch file: "_?=" takes the rest of the command line as the folder,
# spaces included, which wine would quote.
uninstall_in_place() {
    local win
    win="$(windows_path "$1")"
    printf '@echo off\r\n"%s\\uninstall.exe" /S _?=%s\r\nexit /b %%errorlevel%%\r\n' "$win" "$win" \
        >"$WINEPREFIX/drive_c/uninstall-in-place.bat"
    w 300 cmd /c 'C:\uninstall-in-place.bat' >/dev/null 2>&1
}

# refused LABEL FOLDER LISTING COMMAND...: COMMAND must exit with 2 and leave
# FOLDER as LISTING (stamped_listing) holds it.
refused() {
    local label="$1" dir="$2" before="$3" status=0
    shift 3
    "$@" >/dev/null 2>&1 || status=$?
    if [ "$status" -eq 2 ] && stamped_listing "$dir" | cmp -s - "$before"; then
        pass "$label while Orcavix runs: refused (exit 2), nothing changed"
    else
        fail "$label while Orcavix runs: exit $status (2 expected)"
        { stamped_listing "$dir" | diff "$before" - || true; } | detail
    fi
}

run_installed_program() {
    log "the installer and the installed program"
    unset WINEPATH QT_PLUGIN_PATH
    local setup
    setup="$(ls "$build"/Orcavix-*-setup.exe 2>/dev/null | head -n 1)"
    [ -n "$setup" ] || {
        fail "no installer in $build"
        return
    }
    local dir="$WINEPREFIX/drive_c/Program Files/Orcavix"
    if w 300 "$setup" /S && [ -f "$dir/bin/orcavix.exe" ] && [ -f "$dir/uninstall.exe" ]; then
        pass "installer /S: $(find "$dir" -type f | wc -l) files in C:\\Program Files\\Orcavix"
    else
        fail "installer /S did not install into C:\\Program Files\\Orcavix"
        return
    fi
    open_with_registered HKLM
    installed_listing "$dir" >"$out/program-files-before.txt"

    # The supplier's data first, so that saving is offered.
    local folder="$WINEPREFIX/drive_c/Licitações"
    mkdir -p "$folder"
    cp "$root/examples/proposta_exemplo.xml" "$folder/programa.xml"
    cp "$root/tests/fixtures/tool/supplier_for_saving.json" "$out/fornecedor.json"
    local file
    file="$(windows_path "$folder")\\programa.xml"
    w 120 "$dir/bin/orcavix-tool.exe" apply "$file" "$(windows_path "$out/fornecedor.json")" \
        >"$out/fornecedor.out" 2>&1 || {
        fail "installed orcavix-tool.exe apply of the supplier's data"
        return
    }

    openbox >"$out/openbox.log" 2>&1 &
    started+=($!)
    sleep 1
    w 300 "$dir/bin/orcavix.exe" "$file" >"$out/orcavix.log" 2>&1 &
    local program=$!
    started+=($program)
    local window
    window="$(timeout 120 xdotool search --sync --onlyvisible --name '^ORCAVIX' | head -n 1)" || true
    if [ -z "$window" ]; then
        fail "the installed program's main window did not show"
        import -window root "$out/installed-program.png" || true
        return
    fi
    sleep 3
    xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
    # Keys as a user types them: into the path box, Tab to the grid, Tab to
    # the price, the price, Enter, Ctrl+S, and Enter for "Confirma a GRAVAÇÃO?".
    xdotool mousemove --window "$window" --sync 400 60 click 1
    sleep 1
    xdotool key --delay 200 Tab Tab Tab Tab 1 2 Return
    sleep 1
    import -window root "$out/installed-program.png"
    xdotool key ctrl+s
    if timeout 60 xdotool search --sync --onlyvisible --name '^Confirme$' >/dev/null; then
        import -window root "$out/installed-program-confirm.png"
        xdotool key Return
    else
        fail "no \"Confirme\" question after Ctrl+S"
    fi
    local saved=false
    for _ in $(seq 30); do
        if grep -q '<Valor>12</Valor>' "$folder/programa.xml"; then
            saved=true
            break
        fi
        sleep 1
    done
    if $saved; then
        pass "installed program: example loaded, price 12 typed and saved into the file"
    else
        fail "the typed price was not saved (see $out/installed-program.png)"
    fi
    # Wine repaints the window under the closed question a moment later.
    sleep 2
    import -window root "$out/installed-program-saved.png"
    # An update or a removal now would replace files the program holds.
    stamped_listing "$dir" >"$out/running.txt"
    refused "installer /S" "$dir" "$out/running.txt" w 300 "$setup" /S
    refused "uninstaller /S" "$dir" "$out/running.txt" uninstall_in_place "$dir"
    # Ending the Wine launcher leaves the Windows process running, holding
    # its DLLs: end the program itself.
    w 60 taskkill /F /IM orcavix.exe >/dev/null 2>&1 || true
    wait "$program" 2>/dev/null || true

    installed_listing "$dir" >"$out/program-files-after.txt"
    if diff "$out/program-files-before.txt" "$out/program-files-after.txt" >"$out/program-files.diff"; then
        pass "nothing under C:\\Program Files\\Orcavix changed while the programs ran"
    else
        fail "files under C:\\Program Files\\Orcavix changed"
        detail <"$out/program-files.diff"
    fi

    if w 300 "$dir/uninstall.exe" /S; then
        # The uninstaller copies itself away and returns at once.
        for _ in $(seq 60); do [ -e "$dir" ] || break; sleep 1; done
    fi
    if [ ! -e "$dir" ]; then
        pass "uninstaller /S removed C:\\Program Files\\Orcavix"
    else
        fail "after the uninstaller: $(find "$dir" | head -n 5 | tr '\n' ' ')"
    fi
    registrations_removed HKLM
}

# $1: HKLM or HKCU. "Open with" offers Orcavix for .xml files through a
# file type of its own (the ProgID, named in Portuguese, with the icon),
# and .xml's own default program stays as it was.
open_with_registered() {
    local progid='br.orcavix.orcavix.xml' type
    type="$(w 60 reg query "$1\\Software\\Classes\\$progid" /ve 2>/dev/null | tr -d '\r')" || true
    if grep -q 'Proposta de licita' <<<"$type" &&
        has_key "$1\\Software\\Classes\\$progid\\DefaultIcon" &&
        w 60 reg query "$1\\Software\\Classes\\.xml\\OpenWithProgids" /v "$progid" >/dev/null 2>&1 &&
        ! w 60 reg query "$1\\Software\\Classes\\.xml" /ve 2>/dev/null | grep -q "$progid"; then
        pass "\"Open with\" for .xml: the type $progid, \"Proposta de licitação\" with the icon, not the default"
    else
        fail "the \"Open with\" registration in $1"
        detail <<<"$type"
    fi
}

# $1: HKLM or HKCU. The keys the installer made there, the .xml key it
# created for "Open with" too, are gone.
registrations_removed() {
    local key left=()
    for key in 'Software\Microsoft\Windows\CurrentVersion\Uninstall\Orcavix' \
        'Software\Classes\Applications\orcavix.exe' 'Software\Classes\.xml\OpenWithProgids' \
        'Software\Classes\br.orcavix.orcavix.xml' \
        'Software\Microsoft\Windows\CurrentVersion\App Paths\orcavix.exe'; do
        has_key "$1\\$key" && left+=("$key")
    done
    if [ ${#left[@]} -eq 0 ]; then
        pass "uninstaller removed the registrations in $1 (.xml\\OpenWithProgids too)"
    else
        fail "left in $1 after the uninstaller: ${left[*]}"
    fi
}

# "Somente para mim": the user's own Programs folder, HKCU, no Program Files.
run_per_user_install() {
    log "the installer for the current user only"
    local setup dir key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Orcavix'
    setup="$(ls "$build"/Orcavix-*-setup.exe 2>/dev/null | head -n 1)"
    dir="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/Programs/Orcavix"
    local status=0
    w 300 "$setup" /S /CurrentUser || status=$?
    local location
    location="$(w 60 reg query "$key" /v InstallLocation 2>/dev/null | tr -d '\r' |
        sed -n 's/^ *InstallLocation *REG_SZ *//p')"
    if [ "$status" -eq 0 ] && [ -f "$dir/bin/orcavix.exe" ] &&
        [ "$location" = "$(windows_path "$dir")" ] &&
        ! has_key 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Orcavix' &&
        [ ! -e "$WINEPREFIX/drive_c/Program Files/Orcavix" ]; then
        pass "installer /S /CurrentUser: $(find "$dir" -type f | wc -l) files in $location, registered in HKCU only"
        open_with_registered HKCU
    else
        fail "installer /S /CurrentUser (exit $status, registered at '$location')"
        return
    fi
    status=0
    uninstall_in_place "$dir" || status=$?
    # In place, the uninstaller cannot remove itself.
    if [ "$status" -eq 0 ] && [ "$(find "$dir" -type f -printf '%P\n')" = uninstall.exe ]; then
        pass "its uninstaller /S removed the files"
    else
        fail "per-user uninstaller (exit $status): $(find "$dir" -type f | head -n 5 | tr '\n' ' ')"
    fi
    rm -rf "$dir"
    registrations_removed HKCU
}

# ------------------------------------------------------------ 4. packed files

# check_manifest EXE CODEPAGE: the application manifest read back from the
# executable's resources (RT_MANIFEST, 24) declares Windows 10/11, per-monitor
# v2 DPI awareness and long paths, and UTF-8 as code page exactly when
# CODEPAGE is yes.
check_manifest() {
    local exe="$1" name manifest problems
    name="$(basename "$exe")"
    manifest="$out/package/$name.manifest"
    if ! wrestool -x --raw -t 24 -n 1 "$exe" >"$manifest" 2>/dev/null || [ ! -s "$manifest" ]; then
        fail "$name: no manifest among its resources"
        return
    fi
    problems="$(python3 - "$manifest" "$2" <<'EOF'
import sys
import xml.etree.ElementTree as ET

path, codepage = sys.argv[1], sys.argv[2] == "yes"
try:
    root = ET.parse(path).getroot()
except ET.ParseError as e:
    print(f"not XML: {e}")
    sys.exit()
def values(local):
    return [(e.text or "").strip() for e in root.iter() if e.tag.split("}")[-1] == local]
def ids(local):
    return [e.get("Id", "") for e in root.iter() if e.tag.split("}")[-1] == local]
wanted = {
    "supportedOS": ("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}" in ids("supportedOS"),
                    "no supportedOS of Windows 10/11"),
    "dpiAwareness": (values("dpiAwareness") == ["PerMonitorV2"], "dpiAwareness is not PerMonitorV2"),
    "dpiAware": (values("dpiAware") == ["true/pm"], "dpiAware is not true/pm"),
    "longPathAware": (values("longPathAware") == ["true"], "longPathAware is not true"),
    "activeCodePage": ((values("activeCodePage") == ["UTF-8"]) == codepage,
                       "activeCodePage UTF-8 " + ("missing" if codepage else "unexpected")),
}
for ok, problem in wanted.values():
    if not ok:
        print(problem)
EOF
)"
    if [ -z "$problems" ]; then
        pass "$name: manifest with Windows 10/11, PerMonitorV2, long paths$([ "$2" = yes ] && echo ', UTF-8 code page')"
    else
        fail "$name: manifest"
        detail <<<"$problems"
    fi
}

# The check that stops build.sh, on the packed folder and on copies that
# lack a DLL: the compiler's runtime (what a machine without the cross
# compiler used to pack without) and Qt.
check_packed_dlls() {
    local bin="$build/deploy/bin" result
    if result="$("$here/check-dlls.sh" "$bin" 2>&1)"; then
        pass "packed DLLs: $result"
    else
        fail "packed DLLs"
        detail <<<"$result"
    fi
    # The tool is the core without windows here too.
    if result="$(OBJDUMP="$triple-objdump" "$root/scripts/check-links.sh" "$bin/orcavix-tool.exe" 2>&1)"; then
        pass "orcavix-tool.exe imports no Qt window or printing DLL"
    else
        fail "orcavix-tool.exe imports"
        detail <<<"$result"
    fi
    local dll copy="$out/package/missing-dll"
    for dll in libstdc++-6.dll Qt6Core.dll; do
        rm -rf "$copy"
        cp -r "$bin" "$copy"
        rm "$copy/$dll"
        if result="$("$here/check-dlls.sh" "$copy" 2>&1)"; then
            fail "check-dlls.sh passed a folder without $dll"
        elif grep -q "needs $dll," <<<"$result"; then
            pass "check-dlls.sh refuses a folder without $dll ($(wc -l <<<"$result") files need it)"
        else
            fail "check-dlls.sh failed without naming $dll"
            detail <<<"$result"
        fi
    done
    rm -rf "$copy"
}

# A throwaway certificate authority and a code-signing certificate it
# issued, as PKCS#12 with a password.
make_certificate() {
    local dir="$1"
    mkdir -p "$dir"
    (
        cd "$dir"
        openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 \
            -subj "/CN=Orcavix Teste CA" -addext "basicConstraints=critical,CA:TRUE" \
            -addext "keyUsage=critical,keyCertSign,cRLSign"
        openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr \
            -subj "/CN=Orcavix Teste Editor"
        printf '%s\n' "basicConstraints=CA:FALSE" "keyUsage=critical,digitalSignature" \
            "extendedKeyUsage=codeSigning" >signer.ext
        openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial \
            -out signer.pem -days 2 -extfile signer.ext
        printf 'senha de teste\n' >password
        openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem \
            -out signer.p12 -passout file:password
    ) >"$dir/openssl.log" 2>&1
}

verified() {
    osslsigncode verify -CAfile "$out/package/cert/ca.pem" -in "$1" >"$out/package/verify.log" 2>&1
}

check_signing() {
    local signed="$out/package/signed"
    if ! make_certificate "$out/package/cert"; then
        fail "making a throwaway certificate"
        detail <"$out/package/cert/openssl.log"
        return
    fi
    mkdir -p "$signed"
    log "building again, signed, into $signed"
    if ! ORCAVIX_SIGN_PKCS12="$out/package/cert/signer.p12" \
        ORCAVIX_SIGN_PASSWORD="senha de teste" ORCAVIX_WINDOWS_OUTPUT_DIR="$signed" \
        ORCAVIX_WINDOWS_BUILD_DIR="$build" "$here/build.sh" >"$signed/build.log" 2>&1; then
        fail "build.sh with a certificate"
        tail -n 10 "$signed/build.log" | detail
        return
    fi
    local setup
    setup="$(ls "$signed"/Orcavix-*-setup.exe | head -n 1)"
    # The uninstaller is made inside the setup: installed, it can be read.
    local dir="$WINEPREFIX/drive_c/assinado"
    w 300 "$setup" /S /CurrentUser "/D=$(windows_path "$dir")" || true
    local file
    for file in "$signed/deploy/bin/orcavix.exe" "$signed/deploy/bin/orcavix-tool.exe" \
        "$setup" "$dir/uninstall.exe"; do
        if verified "$file"; then
            pass "signed: $(basename "$file"), the signature verified"
        else
            fail "no valid signature on $file"
            detail <"$out/package/verify.log"
        fi
    done
    uninstall_in_place "$dir" || true
    rm -rf "$dir"
    # A signed file changed afterwards no longer verifies.
    cp "$signed/deploy/bin/orcavix-tool.exe" "$out/package/changed.exe"
    printf 'X' | dd of="$out/package/changed.exe" bs=1 seek=4096 conv=notrunc status=none
    if verified "$out/package/changed.exe"; then
        fail "a signed file changed after signing still verifies"
    else
        pass "a signed file changed after signing fails verification"
    fi
}

run_package_checks() {
    log "the packed files"
    mkdir -p "$out/package"
    if [ ! -d "$build/deploy/bin" ]; then
        fail "no packed folder $build/deploy (run scripts/windows/build.sh)"
        return
    fi
    check_manifest "$build/deploy/bin/orcavix.exe" no
    check_manifest "$build/deploy/bin/orcavix-tool.exe" yes
    check_packed_dlls
    check_signing
}

main() {
    local start=$SECONDS parts=("$@") part not_run=()
    [ ${#parts[@]} -gt 0 ] || parts=(tests tool installer package)
    for part in "${parts[@]}"; do
        case "$part" in
        tests | tool | installer | package) ;;
        *)
            echo "Unknown part '$part' (tests, tool, installer, package)" >&2
            exit 2
            ;;
        esac
    done
    for part in tests tool installer package; do
        [[ " ${parts[*]} " == *" $part "* ]] || not_run+=("$part")
    done
    setup
    [[ " ${parts[*]} " == *" tests "* ]] && run_unit_tests
    [[ " ${parts[*]} " == *" tool "* ]] && run_tool_comparison
    if [[ " ${parts[*]} " == *" installer "* ]]; then
        run_installed_program
        run_per_user_install
    fi
    [[ " ${parts[*]} " == *" package "* ]] && run_package_checks
    local note=""
    [ ${#not_run[@]} -eq 0 ] || note=" NOT RUN: ${not_run[*]}."
    if [ "$failures" -eq 0 ]; then
        log "all Windows steps run passed in $((SECONDS - start)) s.$note"
    else
        log "$failures Windows step(s) FAILED ($((SECONDS - start)) s); details in $out.$note"
        exit 1
    fi
}

main "$@"
