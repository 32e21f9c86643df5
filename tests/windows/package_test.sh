#!/usr/bin/env bash
# The Windows packages under wine, inside the prefix that scripts/test-windows
# started (WINEPREFIX and DISPLAY set):
#   1. the zip holds the program, its DLLs and plugins, Qt's Chinese
#      translation, the licence notices and the Python folder's README;
#   2. the installer asks for no elevation and, run silently, installs the
#      same for this user alone: into "%LOCALAPPDATA%\Programs\Velnarod" (in a
#      user folder with Chinese letters and a blank), with the uninstall entry
#      and the Start-menu entry of this user and nothing in Program Files;
#   3. the installed velnarod.exe, with Qt's windows platform, shows its
#      window, closes when asked, exits with status 0 and leaves velnarod.log;
#   4. the uninstaller, run silently, removes the program, the Python set up
#      beside it, and the entries, and keeps the user's configuration and the
#      program's local data;
#   5. on a Chinese system both speak Chinese: the installer, answered page by
#      page, installs and its Finish page starts the program; the uninstaller,
#      answered Yes, also removes the configuration and the local data.
#   tests/windows/package_test.sh BUILD_DIR [SCREENSHOT_DIR]
# With SCREENSHOT_DIR, pictures of the window in both languages go there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine.sh"
# Absolute: the programs that the installer and the uninstaller start get
# LOCPATH from them and run in another working folder.
build=$(cd "$1" && pwd)
screenshots=${2:-}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name="velnarod-$version-windows-x64"
target="$wine_user\\AppData\\Local\\Programs\\Velnarod"
installed=$(unix_path "$target")
config=$(unix_path "$wine_user\\AppData\\Roaming\\velnarod")
local_data=$(unix_path "$wine_user\\AppData\\Local\\Velnarod")
uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Velnarod'
payload=(velnarod.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll Qt6Network.dll
         libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll
         platforms/qwindows.dll styles/qwindowsvistastyle.dll tls/qschannelbackend.dll
         translations/qtbase_zh_CN.qm
         licenses/README.txt licenses/LGPL-3.0.txt licenses/GPL-3.0.txt
         licenses/Qt-copyright.txt licenses/gcc-runtime-copyright.txt
         licenses/mingw-w64-copyright.txt python/README.txt)
# Built with the system's secret store: QtKeychain and its notices.
if grep -qx 'VELNAROD_SECRET_STORE:BOOL=ON' "$build/CMakeCache.txt"; then
    payload+=(libqt6keychain.dll licenses/QtKeychain-copyright.txt)
fi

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
not() { ! "$@"; }

# Runs a command with a Windows display language: wine takes it from LANG,
# whose locale glibc must know (compiled once, as the locale tests do).
locales="$build/tests/locales"
in_language() {
    local lang=$1
    shift
    if [[ ! -d "$locales/$lang.UTF-8" ]]; then
        mkdir -p "$locales"
        localedef -c -i "$lang" -f UTF-8 "$locales/$lang.UTF-8"
    fi
    env -u LC_ALL -u LC_MESSAGES -u LC_CTYPE LOCPATH="$locales" LANG="$lang.UTF-8" "$@"
}
# NSIS's Chinese captions end in a blank.
titled() { xdotool search --name "^$1 *\$" >/dev/null 2>&1; }
# Waits for a window titled $2, then presses Enter (Next, Install, Finish;
# Uninstall, Yes, Close) as long as a process that matches $1 runs. (A page
# change can hide the window from a search; the process tells the end.)
answer_with_defaults() {
    local until=$((SECONDS + 300))
    eventually 120 titled "$2" || return 1
    while pgrep -f "$1" >/dev/null; do
        ((SECONDS < until)) || return 1
        # wine gives the focus to its active window: the page or the question.
        xdotool key Return >/dev/null 2>&1 || true
        sleep 2
    done
}

echo "-- the zip"
listing=$(unzip -Z1 "$build/$name.zip")
for f in "${payload[@]}"; do
    check "zip holds $f" grep -qxF "$name/$f" <<<"$listing"
done
check "zip holds nothing for tests" bash -c '! grep -qiE "Qt6Test|qoffscreen|_test\.exe" <<<"$0"' "$listing"

echo "-- the installer"
# The installer and Qt ask the shell for the user's folders, not the
# environment; wine's shell keeps its default profile until told otherwise.
shell_folders='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders'
start_menu="$wine_user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu"
for kv in "AppData=$wine_user\\AppData\\Roaming" "Local AppData=$wine_user\\AppData\\Local" \
          "Start Menu=$start_menu" "Programs=$start_menu\\Programs"; do
    "$wine" reg add "$shell_folders" /v "${kv%%=*}" /t REG_EXPAND_SZ /d "${kv#*=}" /f >/dev/null
done
setup=$(realpath "$build/$name-setup.exe")
# Windows reads what a program may ask for from its manifest; "asInvoker"
# starts it with the user's own rights and no prompt.
as_invoker='requestedExecutionLevel level="asInvoker"'
check "installer asks for no elevation" grep -aqF "$as_invoker" "$setup"
# English wherever the display language is not Chinese.
in_language en_GB "$wine" "$setup" &
check "installer speaks English on an English system" eventually 120 titled "Velnarod Setup"
"$wine" taskkill /F /IM "$name-setup.exe" >/dev/null 2>&1 || true
wait || true

echo "-- silent install for this user"
check "installer succeeds" "$wine" "$setup" /S
for f in "${payload[@]}" Uninstall.exe; do
    check "installed $f in $target" test -f "$installed/$f"
done
check "uninstaller asks for no elevation" grep -aqF "$as_invoker" "$installed/Uninstall.exe"
in_program_files() {
    find "$WINEPREFIX/drive_c" -maxdepth 2 -ipath '*/Program Files*/velnarod*' | grep -q .
}
check "nothing in Program Files" not in_program_files
registered() { "$wine" reg query "$1\\$uninstall_key" /v UninstallString >/dev/null 2>&1; }
check "uninstall entry for this user" registered HKCU
check "no uninstall entry for all users" not registered HKLM
menu_entry=$(find "$(unix_path "$wine_user")" -path '*Start Menu/Programs/*' -name 'Velnarod.lnk' | head -n 1)
check "Start-menu entry of this user" test -n "$menu_entry"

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
# What the program's Python set-up leaves: an interpreter and packages beside
# the program, its own environment in its local data folder.
mkdir -p "$installed/python/Lib/site-packages/notebook" "$local_data/python-env"
touch "$installed/python/python.exe" "$installed/python/Lib/site-packages/notebook/__init__.py"
touch "$local_data/python-env/pyvenv.cfg"
# The uninstaller copies itself away and returns at once; the copy does the work.
"$wine" "$target\\Uninstall.exe" /S
check "program folder removed" eventually 60 absent "$installed"
check "Python beside the program removed" absent "$installed/python/python.exe"
check "Start-menu entry removed" eventually 10 absent "$menu_entry"
check "uninstall entry removed" not registered HKCU
check "user's configuration kept" cmp -s "$config/config.json" "$config/config.json.before"
check "user's log kept" test -s "$config/velnarod.log"
check "program's local data kept" test -f "$local_data/python-env/pyvenv.cfg"

echo "-- in Chinese, answered page by page"
in_language zh_CN "$wine" "$setup" &
check "installer speaks Chinese and finishes" answer_with_defaults "$name-setup.exe" "Velnarod 安装"
wait || true
check "installed for this user" test -f "$installed/velnarod.exe"
check "Finish page starts the program" eventually 120 titled "Velnarod - .*"
"$wine" taskkill /IM velnarod.exe >/dev/null 2>&1 || true
eventually 30 not titled "Velnarod - .*" || true
sleep 3  # the program's end, after its window's
in_language zh_CN "$wine" "$target\\Uninstall.exe" &
# The uninstaller works from a copy of itself in the temporary folder.
check "uninstaller speaks Chinese; answered Yes" answer_with_defaults 'nsu[^ ]*\.tmp.Un[^ ]*\.exe' "Velnarod 卸载"
wait || true
check "program folder removed" eventually 60 absent "$installed"
check "user's configuration removed" absent "$config"
check "program's local data removed" absent "$local_data"
if ((failures > 0)); then
    echo "$failures package checks FAILED"
    exit 1
fi
echo "all package checks passed"
