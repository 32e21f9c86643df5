# Helpers for running our Windows programs under wine; sourced by
# scripts/test-windows and scripts/screenshots-windows.
#   wine, wineserver           the 64-bit loader and the server
#   start_wine_session         a virtual screen and a fresh prefix in a scratch
#                              folder, all gone when the script exits
#   start_wine_prefix DIR      a fresh prefix in DIR, kept alive until
#                              stop_wine_prefix; its user folder has Chinese
#                              letters and a blank (see below)
#   unix_path 'C:\...'         where a Windows path of the prefix lies here
#   start_xvfb FILE            a virtual screen as DISPLAY (its number in FILE),
#                              to start before the prefix; xvfb_pid is its process
#   keep_wine_desktop PROGRAM  holds wine's desktop open until the prefix stops

find_wine_tool() {
    local name dir
    for name in "$@"; do
        for dir in /usr/lib/wine /usr/lib64/wine /usr/bin; do
            if [[ -x "$dir/$name" ]]; then
                echo "$dir/$name"
                return
            fi
        done
    done
    echo "none of $* found (scripts/install-deps --tests)" >&2
    return 1
}
wine=$(find_wine_tool wine64 wine)
wineserver=$(find_wine_tool wineserver64 wineserver)

# The Windows user folder the programs see: "C:\users\学生 张", not the
# usual ASCII one, so that every test also proves that such a folder works.
wine_user='C:\users\学生 张'

unix_path() {
    local p=${1//\\//}
    echo "$WINEPREFIX/drive_c/${p#C:/}"
}

start_wine_prefix() {
    export WINEPREFIX=$1
    export WINEDEBUG=-all
    # No desktop menu entries in the home folder, no Mono or Gecko installer.
    export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
    mkdir -p "$WINEPREFIX"
    # wine's background processes would hold ctest's output pipes open and
    # make every test wait for them; they start here, outside ctest.
    "$wineserver" -p
    "$wine" wineboot -i </dev/null >/dev/null 2>&1
    # Debian's wine does not load its own fonts; without them Qt's dialog font
    # falls back to one that draws garbage. The CJK font is for Chinese text.
    local fonts="$WINEPREFIX/drive_c/windows/Fonts"
    cp /usr/share/wine/fonts/*.ttf "$fonts/"
    local cjk
    for cjk in /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc; do
        [[ -f "$cjk" ]] && ln -sf "$cjk" "$fonts/"
    done
    use_user_folder "$wine_user"
}

# Moves the user's folders (profile, AppData, temporary files) to `folder`.
# wineboot wrote the defaults into the volatile part of the registry, which
# lives as long as the wineserver that start_wine_prefix keeps running.
use_user_folder() {
    local folder=$1 kv
    mkdir -p "$(unix_path "$folder")"/{AppData/Roaming,AppData/Local,Temp,Documents}
    for kv in "APPDATA=$folder\\AppData\\Roaming" "LOCALAPPDATA=$folder\\AppData\\Local" \
              "USERPROFILE=$folder" "HOMEPATH=${folder#C:}"; do
        "$wine" reg add 'HKCU\Volatile Environment' /v "${kv%%=*}" /d "${kv#*=}" /f >/dev/null
    done
    for kv in TEMP TMP; do
        "$wine" reg add 'HKCU\Environment' /v "$kv" /d "$folder\\Temp" /f >/dev/null
    done
}

start_xvfb() {
    rm -f "$1"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$1" >/dev/null 2>&1 &
    xvfb_pid=$!
    local until=$((SECONDS + 30))
    # The number is complete with its line break.
    until [[ -f "$1" && "$(tail -c 1 "$1" | od -An -c)" == *'\n'* ]]; do
        ((SECONDS < until)) || { echo "Xvfb did not start" >&2; return 1; }
        sleep 0.2
    done
    DISPLAY=":$(tr -d '\n' <"$1")"
    export DISPLAY
}

# Starts PROGRAM (tests/support/desktop_keeper_win.cpp) in the background:
# it holds wine's desktop until the prefix stops, so that each test's program
# does not start the desktop anew and leave it on the test's output pipes.
keep_wine_desktop() {
    "$wine" "$1" </dev/null >/dev/null 2>&1 &
}

stop_wine_prefix() {
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w 2>/dev/null || true
}

start_wine_session() {
    # Chinese paths go to and from wine as UTF-8.
    export LANG=C.UTF-8
    unset LC_ALL
    wine_scratch=$(mktemp -d "${TMPDIR:-/tmp}/velnarod-wine.XXXXXX")
    xvfb_pid=""
    trap end_wine_session EXIT
    # wine's desktop process, started with the prefix, must see the screen
    # that windows will go to.
    start_xvfb "$wine_scratch/display"
    start_wine_prefix "$wine_scratch/prefix"
}

end_wine_session() {
    stop_wine_prefix
    [[ -z "$xvfb_pid" ]] || kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$wine_scratch"
}
