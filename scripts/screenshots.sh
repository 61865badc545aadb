#!/usr/bin/env bash
# Makes the README's screenshots from the real windows, so they stay current:
# the main window with the example proposal priced, and its print preview, on a
# virtual display (Xvfb, no window manager: the pictures show the windows'
# contents without a frame). Writes dist/screenshots/main-window.png and
# print-preview.png; commit them after changing what the windows look like.
# Builds the two programs only, with $ORCAVIX_JOBS jobs (one per processor by
# default).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh" screenshots
"$root/scripts/build.sh" orcavix orcavix-tool
bin="${ORCAVIX_BUILD_DIR:-$root/build}/bin"
out="$root/dist/screenshots"

source "$root/scripts/lib/virtual_display.bash"

# A home of its own (no settings or layout of the user's), Brazilian
# separators on screen and paper.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_RUNTIME_DIR="$work/run"
unset LC_ALL LC_NUMERIC QT_QPA_PLATFORM WAYLAND_DISPLAY
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# The example with a supplier's data, prices and the brands asked for.
proposal="$work/proposta.xml"
cp "$root/examples/proposta_exemplo.xml" "$proposal"
cat >"$work/fornecedor.json" <<'EOF'
[{"proposal": 0, "field": "Nome", "value": "Papelaria Boa Vista Ltda"},
 {"proposal": 0, "field": "Tipo", "value": "J"},
 {"proposal": 0, "field": "CNPJCPF", "value": "11.222.333/0001-81"},
 {"proposal": 0, "field": "Microempresa", "value": "V"},
 {"proposal": 0, "field": "Endereco", "value": "Rua das Palmeiras"},
 {"proposal": 0, "field": "Numero", "value": "120"},
 {"proposal": 0, "field": "Bairro", "value": "Centro"},
 {"proposal": 0, "field": "Cidade", "value": "Santa Rita do Oeste"},
 {"proposal": 0, "field": "Estado", "value": "SP"},
 {"proposal": 0, "field": "CEP", "value": "15780-000"},
 {"proposal": 0, "field": "Telefone", "value": "(17) 3456-7890"},
 {"proposal": 0, "field": "Email", "value": "vendas@boavista.example"}]
EOF
cat >"$work/precos.csv" <<'EOF'
Item;Valor Unitário;Marca
1;24,90;Alvura
2;38,50;
3;32,00;
4;6,75;
5;2,10;
6;2,35;Limpax
7;14,90;
8;22,40;
9;31,80;
10;18,90;Macio
11;5,20;
12;7,80;
13;4,95;Vale Verde
14;32,90;
15;62,00;
16;88,00;
17;7,45;
18;185,00;
19;240,00;
20;1.450,00;
EOF
"$bin/orcavix-tool" apply "$proposal" "$work/fornecedor.json"
"$bin/orcavix-tool" import "$proposal" "$work/precos.csv" >/dev/null

start_virtual_display 1280x1024

# Shrinks a capture to 256 colours: the windows have few, and the README's
# pictures stay small.
save() { convert "$1" -strip -colors 256 "PNG8:$2"; }

# Qt takes the separators from LANG even where the C library lacks the locale.
env LANG=pt_BR.UTF-8 "$bin/orcavix" "$proposal" >"$work/orcavix.log" 2>&1 &
program=$!
main="$(timeout 60 xdotool search --sync --onlyvisible --name '^ORCAVIX' | head -n 1)"
xdotool windowfocus --sync "$main" mousemove --window "$main" --sync 400 34 click 1
# The path box shows a path of a supplier's machine rather than this temporary
# one; typing into the box loads nothing by itself.
xdotool key ctrl+a
xdotool type --delay 20 "/home/fornecedor/Documentos/proposta_exemplo.xml"
xdotool mousemove 1279 1023 # no hover highlight or hint
sleep 2
import -window "$main" "$work/main.png"

# The preview prints the file named in the box: the real one again, then
# Ctrl+P. Its pages are laid out in the background.
xdotool key ctrl+a
xdotool type --delay 20 "$proposal"
xdotool key ctrl+p
preview="$(timeout 60 xdotool search --sync --onlyvisible --name '^Impress' | head -n 1)"
sleep 3
import -window "$preview" "$work/preview.png"

mkdir -p "$out"
save "$work/main.png" "$out/main-window.png"
save "$work/preview.png" "$out/print-preview.png"
ls -l "$out"
