#!/usr/bin/env bash
# run.sh PREFIX TEST_EXE INSTALLER_EXE RUNTIME_DLL
# Runs TEST_EXE under Wine on a display of two monitors, 1920x1080 at (0,0)
# and 1280x1024 at (1920,0), in the Wine prefix PREFIX without the virtual
# desktop (which is always one monitor), with the development runtime
# installed. Xvfb cannot give Wine two monitors at different origins;
# TigerVNC's X server can, once a client asks it for the layout.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
prefix=$1 test_exe=$2 installer=$3 dll=$4

die() { printf 'multimonitor: %s\n' "$*" >&2; exit 1; }
winpath() { local p; p=$(realpath -m "$1"); printf 'Z:%s' "${p//\//\\}"; }

source "$here/../../tools/wine-env.sh"
source "$here/../../tools/xserver.sh"
# Set first: cleanup must never end the wineserver of another prefix.
export WINEPREFIX=$prefix
vestral_wine_env "$(dirname "$prefix")"

work=$(mktemp -d)
cleanup() {
    if [[ -d $prefix ]]; then timeout 20 wineserver -k >/dev/null 2>&1 || true; fi
    stop_x
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP

# One run at a time per prefix: each ends the prefix's wineserver.
exec 9>"$prefix.lock"
flock -w 150 9 || die "another run holds $prefix.lock"

# Viewers connect through a socket of this run only.
start_x "$work/x.log" Xtigervnc -geometry 1920x1080 -depth 24 -SecurityTypes None \
    -rfbunixpath "$work/rfb" -rfbport -1 -nolisten tcp ||
    die "could not start Xtigervnc ($(tail -n 3 "$work/x.log" 2>/dev/null))"
/usr/bin/python3 "$here/rfb-layout.py" "$work/rfb" 3200x1080 0,0,1920,1080 1920,0,1280,1024 ||
    die "the X server did not take the two-monitor layout"
monitors=$(timeout 10 xrandr --listmonitors) || die "xrandr failed on $DISPLAY"
grep -q '^Monitors: 2$' <<<"$monitors" &&
    grep -Eq ' 1920/[0-9]+x1080/[0-9]+\+0\+0 ' <<<"$monitors" &&
    grep -Eq ' 1280/[0-9]+x1024/[0-9]+\+1920\+0 ' <<<"$monitors" ||
    die "expected two monitors, xrandr reports: $monitors"
# The test changes the layout itself: a monitor unplugged while in use.
export RFB_LAYOUT_SOCKET=$work/rfb

if [[ ! -f $prefix/.vestral-ready ]]; then
    echo "creating Wine prefix $prefix"
    rm -rf "$prefix"
    timeout 90 wineboot -i >/dev/null 2>&1 || die "wineboot failed"
    timeout 60 wineserver -w || die "wineserver did not settle after wineboot"
    # No crash dialog (a crash must end the process, not wait for a click);
    # no virtual desktop; Managed=N lets Wine itself place and maximize
    # windows, as there is no window manager.
    cat >"$prefix/vestral.reg" <<'EOF'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000

[HKEY_CURRENT_USER\Software\Wine\Explorer]
"Desktop"=-

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"="N"
EOF
    timeout 60 wine regedit /S "$(winpath "$prefix/vestral.reg")" >/dev/null 2>&1 || die "regedit failed"
    timeout 60 wineserver -w || die "wineserver did not settle after regedit"
    touch "$prefix/.vestral-ready"
fi
vestral_wine_prefix_home "$prefix"
# Every run, so the prefix always holds the runtime just built.
timeout 60 wine "$installer" "$(winpath "$dll")" >/dev/null || die "installing the development runtime failed"
timeout 120 wine "$test_exe"
