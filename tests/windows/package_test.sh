#!/usr/bin/env bash
# The Windows packages under wine, inside the prefix that scripts/test-windows
# started (WINEPREFIX and DISPLAY set):
#   1. the zip holds the program, its DLLs and plugins, Qt's Chinese
#      translation, the licence notices and the Python folder's README;
#   2. the installer, run silently, installs the same into
#      "C:\Program Files\Velnarod 助手" with a Start-menu entry;
#   3. the installed velnarod.exe, with Qt's windows platform, shows its
#      window, closes when asked, exits with status 0 and leaves velnarod.log;
#   4. the uninstaller, run silently, removes the program and the entry and
#      keeps the user's configuration.
#   tests/windows/package_test.sh BUILD_DIR [SCREENSHOT_DIR]
# With SCREENSHOT_DIR, pictures of the window in both languages go there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine.sh"
build=$1
screenshots=${2:-}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name="velnarod-$version-windows-x64"
target='C:\Program Files\Velnarod 助手'
installed=$(unix_path "$target")
config=$(unix_path "$wine_user\\AppData\\Roaming\\velnarod")
payload=(velnarod.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll Qt6Network.dll
         libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll
         platforms/qwindows.dll styles/qwindowsvistastyle.dll tls/qschannelbackend.dll
         translations/qtbase_zh_CN.qm
         licenses/README.txt licenses/LGPL-3.0.txt licenses/GPL-3.0.txt
         licenses/Qt-copyright.txt licenses/gcc-runtime-copyright.txt
         licenses/mingw-w64-copyright.txt python/README.txt)

failures=0
check() {
    if "${@:2}"; then
        echo "ok: $1"
    else
        echo "FAILED: $1"
        failures=$((failures + 1))
    fi
}
# Waits up to $1 seconds for a command to succeed.
eventually() {
    local until=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < until)) || return 1
        sleep 1
    done
}
absent() { [[ ! -e "$1" ]]; }

echo "-- the zip"
listing=$(unzip -Z1 "$build/$name.zip")
for f in "${payload[@]}"; do
    check "zip holds $f" grep -qxF "$name/$f" <<<"$listing"
done
check "zip holds nothing for tests" bash -c '! grep -qiE "Qt6Test|qoffscreen|_test\.exe" <<<"$0"' "$listing"

echo "-- silent install into $target"
# NSIS takes /D= only last and unquoted, blanks and all; wine would quote it,
# cmd passes it on as written.
setup=$(realpath "$build/$name-setup.exe")
check "installer succeeds" "$wine" cmd /c "Z:${setup//\//\\} /S /D=$target"
for f in "${payload[@]}" Uninstall.exe; do
    check "installed $f" test -f "$installed/$f"
done
menu_entry=$(find "$WINEPREFIX/drive_c" -path '*Start Menu/Programs/*' -name 'Velnarod.lnk' | head -n 1)
check "Start-menu entry" test -n "$menu_entry"

# Starts the installed program with the interface language given in the
# user's configuration, waits for its window, optionally saves a picture of it,
# and closes it.
window_test() {
    local language=$1 picture=${2:-} window status=0
    echo "-- the installed program's window ($language)"
    printf '{\n  "ui": {\n    "language": "%s"\n  }\n}\n' "$language" >"$config/config.json"
    "$wine" "$target\\velnarod.exe" &
    local program=$!
    window=$(timeout 120 xdotool search --sync --name '^Velnarod - ' | head -n 1 || true)
    check "window titled 'Velnarod - ...' appears" test -n "$window"
    if [[ -n "$window" && -n "$picture" ]]; then
        sleep 3  # let it paint
        "$here/grab_window.py" "$window" "$picture"
    fi
    "$wine" taskkill /IM velnarod.exe >/dev/null 2>&1 || true
    wait "$program" || status=$?
    check "closed with exit status 0 (was $status)" test "$status" -eq 0
}

mkdir -p "$config"
if [[ -n "$screenshots" ]]; then
    window_test zh_CN "$screenshots/windows-zh_CN.png"
    window_test en_US "$screenshots/windows-en_US.png"
else
    window_test en_US
fi
cp "$config/config.json" "$config/config.json.before"
check "velnarod.log names the Python folder in the program folder" \
    grep -qF "Embedded Python not found at: $target\\python\\python.exe" "$config/velnarod.log"

echo "-- silent uninstall"
# The uninstaller copies itself away and returns at once; the copy does the work.
"$wine" "$target\\Uninstall.exe" /S
check "program folder removed" eventually 60 absent "$installed"
check "Start-menu entry removed" eventually 10 absent "$menu_entry"
check "user's configuration kept" cmp -s "$config/config.json" "$config/config.json.before"
check "user's log kept" test -s "$config/velnarod.log"

if ((failures > 0)); then
    echo "$failures package checks FAILED"
    exit 1
fi
echo "all package checks passed"
