#!/usr/bin/env bash
# Tests the Windows build (scripts/windows/build.sh) under Wine, on a virtual
# display, in a Wine prefix of its own made fresh under the build folder:
#
#   1. the cross-built core and tool tests, each under a time limit; a test
#      that fails, crashes, hangs or prints no totals fails the run;
#   2. orcavix-tool.exe dump, apply and pdf on the example, in a plain folder
#      and in "C:\Licitações", compared with the Linux build's orcavix-tool on
#      the same inputs: dump's output and the applied file byte for byte, the
#      PDF's text (pdftotext: a PDF carries its creation date and ids);
#   3. the installer run silently into the prefix, the installed program
#      started from Program Files: the example loaded, a price typed and saved
#      (Ctrl+S), a screenshot kept (wine-test/installed-program.png); nothing
#      under Program Files may change; the uninstaller removes the files.
#
# Every step prints PASS or FAIL; the run fails when any step failed.
#   ORCAVIX_WINDOWS_BUILD_DIR  the Windows build (default build-windows/)
#   ORCAVIX_BUILD_DIR          the Linux build compared with (default build/;
#                              built when its orcavix-tool is missing)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${ORCAVIX_WINDOWS_BUILD_DIR:-$root/build-windows}"
linux_build="${ORCAVIX_BUILD_DIR:-$root/build}"
cache="${ORCAVIX_WINDOWS_CACHE:-$HOME/.cache/orcavix-windows}"
prefix="$cache/prefix"
out="$build/wine-test"
triple=x86_64-w64-mingw32

failures=0
started=()

log() { printf '[test] %s\n' "$*"; }
pass() { printf 'PASS  %s\n' "$*"; }
fail() {
    printf 'FAIL  %s\n' "$*"
    failures=$((failures + 1))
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

# The Windows form of a path inside the prefix's C: drive.
windows_path() {
    local rel="${1#"$WINEPREFIX/drive_c/"}"
    printf 'C:\\%s' "${rel//\//\\}"
}

setup() {
    local missing=()
    for t in wine wineserver Xvfb openbox xdotool import pdftotext localedef makensis; do
        command -v "$t" >/dev/null || missing+=("$t")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Missing: ${missing[*]} (scripts/windows/build-deps.sh installs them)" >&2
        exit 1
    fi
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
            tr -d '\r' <"$result" | grep -E '^SKIP ' | sed 's/^/      /' || true
        else
            [ "$status" -eq 124 ] && totals="time limit reached"
            fail "$name (exit $status): ${totals:-no totals, see $result}"
            tr -d '\r' <"$result" | grep -E '^(FAIL!|   Loc:)' | head -n 20 | sed 's/^/      /' || true
        fi
    done
}

# ------------------------------------------------------------ 2. the tool

linux_tool() {
    if [ ! -x "$linux_build/bin/orcavix-tool" ]; then
        log "building the Linux orcavix-tool in $linux_build"
        cmake -S "$root" -B "$linux_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
        cmake --build "$linux_build" --target orcavix-tool -j"$(nproc)" >/dev/null
    fi
    "$linux_build/bin/orcavix-tool" "$@"
}

windows_tool() {
    w 300 "$build/bin/orcavix-tool.exe" "$@"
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
        cmp "$lin/dump.json" "$win/dump.json" | sed 's/^/      /' || true
        sed 's/^/      /' "$win/dump.err" | head -n 5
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
        cmp "$lin/proposta.xml" "$win/proposta.xml" | sed 's/^/      /' || true
        sed 's/^/      /' "$win/apply.out" | head -n 5
    fi
    if [ -n "$(find "$win" -name '.proposta.xml.saving-*')" ]; then
        fail "$label: apply left a temporary file"
    fi

    status_l=0 status_w=0
    linux_tool pdf "$lin/proposta.xml" "$lin/proposta.pdf" >"$lin/pdf.out" 2>&1 || status_l=$?
    windows_tool pdf "$winpath\\proposta.xml" "$winpath\\proposta.pdf" >"$win/pdf.out" 2>&1 ||
        status_w=$?
    if [ "$status_l" -eq 0 ] && [ "$status_w" -eq 0 ] && [ -s "$win/proposta.pdf" ]; then
        pdftotext -layout "$lin/proposta.pdf" "$lin/proposta.txt"
        pdftotext -layout "$win/proposta.pdf" "$win/proposta.txt"
        if cmp -s "$lin/proposta.txt" "$win/proposta.txt"; then
            pass "$label: pdf, text identical ($(grep -c $'\f' "$win/proposta.txt") pages)"
        else
            fail "$label: pdf text differs"
            diff "$lin/proposta.txt" "$win/proposta.txt" | head -n 20 | sed 's/^/      /'
        fi
    else
        fail "$label: pdf (exit Linux $status_l, Windows $status_w)"
        sed 's/^/      /' "$win/pdf.out" | head -n 5
    fi
}

run_tool_comparison() {
    log "orcavix-tool.exe against the Linux orcavix-tool"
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
}

# ------------------------------------------------------------ 3. installer

# Every file under Program Files\Orcavix with its checksum.
installed_listing() {
    (cd "$1" && find . -type f -print0 | sort -z | xargs -0 md5sum)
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
    installed_listing "$dir" >"$out/program-files-before.txt"

    # The supplier's data first, so that saving is offered.
    local folder="$WINEPREFIX/drive_c/Licitações"
    mkdir -p "$folder"
    cp "$root/examples/proposta_exemplo.xml" "$folder/programa.xml"
    cat >"$out/fornecedor.json" <<'EOF'
[{"proposal": 0, "field": "Nome", "value": "Papelaria Exemplo Ltda"},
 {"proposal": 0, "field": "Tipo", "value": "J"},
 {"proposal": 0, "field": "CNPJCPF", "value": "11.222.333/0001-81"},
 {"proposal": 0, "field": "Microempresa", "value": "V"}]
EOF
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
    import -window root "$out/installed-program-saved.png"
    kill "$program" 2>/dev/null || true
    timeout 30 wineserver -w || true

    installed_listing "$dir" >"$out/program-files-after.txt"
    if diff "$out/program-files-before.txt" "$out/program-files-after.txt" >"$out/program-files.diff"; then
        pass "nothing under C:\\Program Files\\Orcavix changed while the programs ran"
    else
        fail "files under C:\\Program Files\\Orcavix changed"
        sed 's/^/      /' "$out/program-files.diff" | head -n 20
    fi

    if w 300 "$dir/uninstall.exe" /S && timeout 60 wineserver -w; then
        # The uninstaller copies itself away and returns at once.
        for _ in $(seq 30); do [ -e "$dir" ] || break; sleep 1; done
    fi
    if [ ! -e "$dir" ]; then
        pass "uninstaller /S removed C:\\Program Files\\Orcavix"
    else
        fail "after the uninstaller: $(find "$dir" | head -n 5 | tr '\n' ' ')"
    fi
}

main() {
    local start=$SECONDS
    setup
    run_unit_tests
    run_tool_comparison
    run_installed_program
    if [ "$failures" -eq 0 ]; then
        log "all Windows steps passed in $((SECONDS - start)) s"
    else
        log "$failures Windows step(s) FAILED ($((SECONDS - start)) s); details in $out"
        exit 1
    fi
}

main "$@"
