#!/usr/bin/env bash
# run.sh ENV_FILE TABLE
# The installer under Wine. TABLE is `prefix` (prepares the prefix every row
# copies, once) or one behaviour: install, launch, upgrade, upgrade_newer,
# upgrade_elsewhere, running, update, uninstall, bootstrapper, language. Each row
# runs in a process of its own (run.sh ENV_FILE TABLE ROW) and a throwaway
# copy of the prepared prefix, and is checked from outside: files on disk,
# the registry as exported by Wine, shortcuts and windows through
# tests/installer/probe. ENV_FILE (written by CMake) names the setups and
# helpers, and the seconds a table may take.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
env_file=$1
while IFS='=' read -r name value; do
    [[ -n $name ]] && declare "$name=$value"
done <"$env_file"
table=$2

die() { printf 'installer tests: %s\n' "$*" >&2; exit 1; }
winpath() { local p; p=$(realpath -m "$1"); printf 'Z:%s' "${p//\//\\}"; }

template=$work/template
locales=$work/locales
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vestral'
webview2_client='Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}'
mkdir -p "$work"

# Wine's HOME is $work/home, no menu entries or file associations (one rule
# for every Wine process of this tree).
source "$here/../../tools/wine-env.sh"
source "$here/../../tools/xserver.sh"
vestral_wine_env "$work"
# Wine reads command lines and file names in the locale's charset: UTF-8, so
# Cyrillic paths pass; the UI language is English unless a row says otherwise.
export LC_ALL=C.UTF-8 LOCPATH=$locales

# A display of each run's own: the rows' windows and message boxes stay off
# the suite's display, where other tests read the foreground and the screen.
start_display() {
    start_x "$work/xvfb-$table.log" Xvfb -screen 0 1280x800x24 -nolisten tcp ||
        die "could not start Xvfb: $(tail -n 3 "$work/xvfb-$table.log" 2>/dev/null)"
}

# --- the prepared prefix ------------------------------------------------------
prepare_template() {
    exec 9>"$work/template.lock"
    flock -w 170 9 || die "another run holds $work/template.lock"
    if [[ ! -f $locales/ready ]]; then
        # Russian and a UI language the installer has no strings for.
        rm -rf "$locales" && mkdir -p "$locales"
        localedef -i ru_RU -f UTF-8 "$locales/ru_RU.UTF-8" &&
            localedef -i uk_UA -f UTF-8 "$locales/uk_UA.UTF-8" || die "localedef failed"
        touch "$locales/ready"
    fi
    [[ -f $template/.ready ]] && return 0
    echo "creating the installer tests' Wine prefix $template"
    rm -rf "$template"
    (
        export WINEPREFIX=$template
        timeout 120 wineboot -i >/dev/null 2>&1 || die "wineboot failed"
        timeout 60 wineserver -w || die "wineserver did not settle after wineboot"
        # Real folders where Wine linked the user's to $HOME.
        local link
        while IFS= read -r link; do
            rm "$link" && mkdir "$link"
        done < <(find "$template/drive_c/users" -type l)
        # A crash must end the process, not wait for a click.
        printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]\n"ShowCrashDialog"=dword:00000000\n' \
            >"$work/template.reg"
        timeout 60 wine regedit /S "$(winpath "$work/template.reg")" >/dev/null 2>&1 || die "regedit failed"
        timeout 60 wineserver -w || die "wineserver did not settle after regedit"
    ) || exit 1
    touch "$template/.ready"
}

# --- one row --------------------------------------------------------------------
failures=0
row_failed=0
fail() { printf 'FAIL %s\n' "$*"; row_failed=1; }
expect_eq() {  # what actual expected
    [[ $2 == "$3" ]] || fail "$1: got '$2', expected '$3'"
}
expect_same_file() {  # what file expected-file
    if [[ ! -f $2 ]]; then fail "$1: $2 is missing"
    elif ! cmp -s "$2" "$3"; then fail "$1: $2 differs from $3"; fi
}

# A copy of the template for the row run_row set $prefix and $scratch for:
# Wine's own files (most of its size) are hard links, as nothing changes them
# in place; the registry, the .ini files and the users' folders, which Wine
# and the rows rewrite, are real copies. $scratch holds the row's own logs
# and exports.
new_prefix() {
    rm -rf "$prefix" "$scratch"
    mkdir -p "$scratch"
    cp -al "$template" "$prefix"
    local file
    for file in "$prefix"/*.reg "$prefix/drive_c/windows"/*.ini; do
        rm "$file" && cp -a "$template/${file#"$prefix"/}" "$file"
    done
    rm -rf "$prefix/drive_c/users" "$prefix/drive_c/ProgramData" "$prefix/drive_c/windows/temp"
    cp -a "$template/drive_c/users" "$template/drive_c/ProgramData" "$prefix/drive_c/"
    cp -a "$template/drive_c/windows/temp" "$prefix/drive_c/windows/"
    # Wine starts its services (and the desktop) with a prefix's first
    # program and ends them with its last: each of a row's many short-lived
    # programs would start them anew, seconds each on a busy machine. This
    # one keeps them up for the whole row (end_prefix ends it); the first
    # program after it waits until they are up.
    wine "$keepalive" >/dev/null 2>&1 &
    w cmd /c exit >/dev/null 2>&1
    user=$(ls "$prefix/drive_c/users" | grep -v '^Public$' | head -n 1)
    profile_dir="C:\\users\\$user"
    default_dir="$profile_dir\\AppData\\Local\\Programs\\Vestral"
    start_menu_lnk="$profile_dir\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Вестрал.lnk"
    desktop_lnk="$profile_dir\\Desktop\\Вестрал.lnk"
    game_profile="$profile_dir\\AppData\\Local\\kelmix\\Vestral"
}

# Ends every program of the prefix (and its Wine server), then deletes it.
end_prefix() {
    timeout 30 wineserver -k >/dev/null 2>&1 || true
    timeout 30 wineserver -w >/dev/null 2>&1 || true
    rm -rf "$prefix" "$scratch"
}

# The table's rows' prefixes still there: left by a run that was killed, or
# by rows this run ended; their Wine may still be running.
end_rows_prefixes() {
    local dir
    for dir in "$work/rows/$table"-*/; do
        dir=${dir%/}
        [[ -d $dir && $dir != *.files ]] || continue
        (prefix=$dir scratch=$dir.files; export WINEPREFIX=$dir; end_prefix)
    done
}

# seconds START END: the time between two $EPOCHREALTIME readings, to 0.1 s.
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", b - a }'; }

# run_row NAME: row_<table>_<name> in a new prefix, in the process run_rows
# started for it. The row runs in the background, so that the TERM that ends
# a row still running when the table's time is up is taken at once: its
# prefix's Wine is ended then, and the row fails. Prints the row's times.
run_row() {
    local name=$1 started=$EPOCHREALTIME
    prefix=$work/rows/$table-$name
    scratch=$prefix.files
    export WINEPREFIX=$prefix
    (
        row_failed=0
        new_prefix
        echo "$EPOCHREALTIME" >"$scratch/prefix-ready"
        "row_${table}_$name"
        exit "$row_failed"
    ) &
    local row=$! status ready ended
    trap 'ended=yes' TERM
    wait "$row"
    status=$?
    if [[ -n ${ended:-} ]]; then
        kill "$row" 2>/dev/null
        fail "still running when the table's time was up"
        status=1
    fi
    ready=$(cat "$scratch/prefix-ready" 2>/dev/null) || ready=$EPOCHREALTIME
    local row_end=$EPOCHREALTIME
    end_prefix
    printf 'time: prefix %s s, row %s s, end %s s\n' "$(seconds "$started" "$ready")" \
        "$(seconds "$ready" "$row_end")" "$(seconds "$row_end" "$EPOCHREALTIME")"
    return "$status"
}

# run_rows NAME... : run_row for each, each in a process of its own, a few
# side by side; their reports follow in the table's order. Each gets the
# time left of the table's $table_limit s: the table reports before ctest's
# limit would kill it, and its Wine with it, without a word.
row_jobs=3
rows_running=()
run_rows() {
    # Waits name the rows: the display's server is a child of this shell too.
    local name ended left pid still status
    local -A row_of status_of
    for name in "$@"; do
        if ((${#rows_running[@]} == row_jobs)); then
            wait -n -p ended "${rows_running[@]}"
            status=$?
            status_of[${row_of[$ended]}]=$status
            still=()
            for pid in "${rows_running[@]}"; do [[ $pid == "$ended" ]] || still+=("$pid"); done
            rows_running=("${still[@]}")
        fi
        left=$((deadline - SECONDS))
        if ((left <= 0)); then
            echo "FAIL not started: the table's $table_limit s were up" >"$work/rows/$table-$name.log"
            continue
        fi
        timeout -k 30 "$left" "$here/run.sh" "$env_file" "$table" "$name" >"$work/rows/$table-$name.log" 2>&1 &
        row_of[$!]=$name
        rows_running+=($!)
    done
    for pid in "${rows_running[@]}"; do
        wait "$pid"
        status_of[${row_of[$pid]}]=$?
    done
    rows_running=()
    for name in "$@"; do
        printf '  %s\n' "$name"
        sed 's/^/    /' "$work/rows/$table-$name.log"
        status=${status_of[$name]:-1}
        if ((status != 0)) || grep -q '^FAIL ' "$work/rows/$table-$name.log"; then
            failures=$((failures + 1))
            printf '  %s: FAILED (status %s)\n' "$name" "$status"
        fi
    done
    return 0
}

# A C:\ path of the row's prefix as a path of this machine.
unix_path() {
    local p=${1#C:\\}
    printf '%s/drive_c/%s' "$prefix" "${p//\\//}"
}

w() { timeout 180 wine "$@"; }
# Through a file, not a pipe: a program the probe started and that outlived
# it would hold a pipe open.
probe() {
    local status
    w "$probe" "$@" >"$scratch/probe.out" 2>&1
    status=$?
    tr -d '\r' <"$scratch/probe.out"
    return "$status"
}
installed() { unix_path "${1:-$default_dir}\\$2"; }

# reg_export KEY FILE: the key as Wine exports it. An absent key is no error
# (status 2, no file); any other failure is reported, with reg's own words,
# as a FAIL line on stderr, so it reaches the row's log from inside $(...).
reg_export() {
    local out=$scratch/reg.out status
    rm -f "$2"
    # In English, whatever the row's locale, so that its words can be read.
    LC_ALL=C.UTF-8 w reg export "$1" "$(winpath "$2")" /y >"$out" 2>&1
    status=$?
    ((status == 0)) && [[ -f $2 ]] && return 0
    ((status == 1)) && grep -q 'Unable to find the specified registry key' "$out" && return 2
    fail "reg export $1 ended with status $status: $(tr -d '\r' <"$out" | tr '\n' ' ')" >&2
    return 1
}

# The uninstall entry's values, one `name=value` a line (REG_DWORD values
# as dword:xxxxxxxx), decoded from Wine's own export; none when it is absent.
entry_values() {
    local file=$scratch/export.reg
    reg_export "$uninstall_key" "$file" || return 0
    iconv -f UTF-16 -t UTF-8 "$file" | tr -d '\r' | sed -n 's/^"\([^"]*\)"=\(.*\)$/\1=\2/p' |
        sed -e 's/="\(.*\)"$/=\1/' -e 's/\\"/"/g' -e 's/\\\\/\\/g'
}
entry_value() { entry_values | sed -n "s/^$1=//p"; }

# How many uninstall entries are named Вестрал.
entry_count() {
    local file=$scratch/all.reg status
    reg_export 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall' "$file"
    status=$?
    if ((status == 2)); then echo 0; return; fi
    ((status == 0)) || { echo "unknown"; return; }
    iconv -f UTF-16 -t UTF-8 "$file" | grep -c '^"DisplayName"="Вестрал"'
}

# The lines of a registry hive (HKCU, HKLM) that name the game or its maker,
# from the live registry: Wine writes its .reg files only now and then.
registry_mentions() {
    local file=$scratch/hive.reg
    reg_export "$1\Software" "$file" || return 0
    iconv -f UTF-16 -t UTF-8 "$file" | tr -d '\r' | grep -i -e vestral -e kelmix
}

shortcut_target() { probe shortcut "$1" | sed -n 's/^target=//p'; }

# Every file and folder of drive C: (the temporary folders aside) with its
# size, so that any file written, removed or changed in size shows.
disk_listing() {
    (cd "$prefix/drive_c" && find . \( -path "./users/$user/Temp" -o -path "./users/$user/AppData/Local/Temp" \
        -o -path ./windows/temp \) -prune -o -printf '%p %y %s\n' | LC_ALL=C sort)
}
# The player's PC as the game's files and uninstall entry show it, to
# compare before and after something that must change nothing.
state() {
    disk_listing
    entry_values
    local lnk
    for lnk in "$start_menu_lnk" "$desktop_lnk"; do
        [[ -f $(unix_path "$lnk") ]] && shortcut_target "$lnk"
    done
    local exe
    exe=$(installed "" vestral.exe)
    [[ -f $exe ]] && md5sum <"$exe"
}
expect_unchanged() {  # what state-before
    local after
    after=$(state)
    [[ $after == "$2" ]] || fail "$1 changed the PC: $(diff <(printf '%s\n' "$2") <(printf '%s\n' "$after") | head -n 8 | tr '\n' ' ')"
}

# A full check of one install: files, shortcuts' targets, every entry value.
expect_installed() {  # folder launcher-file version
    local dir=$1 exe_source=$2 version=$3
    expect_same_file "launcher" "$(installed "$dir" vestral.exe)" "$exe_source"
    expect_same_file "notices" "$(installed "$dir" THIRD-PARTY-NOTICES.txt)" "$notices"
    [[ -f $(installed "$dir" uninstall.exe) ]] || fail "no uninstaller in $dir"
    expect_eq "files in $dir" "$(ls "$(unix_path "$dir")" | tr '\n' ' ')" "THIRD-PARTY-NOTICES.txt uninstall.exe vestral.exe "
    expect_eq "Start-menu shortcut target" "$(shortcut_target "$start_menu_lnk")" "$dir\\vestral.exe"
    expect_eq "desktop shortcut target" "$(shortcut_target "$desktop_lnk")" "$dir\\vestral.exe"
    local values
    values=$(entry_values)
    get() { sed -n "s/^$1=//p" <<<"$values"; }
    expect_eq DisplayName "$(get DisplayName)" "Вестрал"
    expect_eq DisplayIcon "$(get DisplayIcon)" "$dir\\vestral.exe"
    expect_eq DisplayVersion "$(get DisplayVersion)" "$version"
    expect_eq Publisher "$(get Publisher)" "kelmix"
    expect_eq InstallLocation "$(get InstallLocation)" "$dir"
    expect_eq UninstallString "$(get UninstallString)" "\"$dir\\uninstall.exe\""
    expect_eq QuietUninstallString "$(get QuietUninstallString)" "\"$dir\\uninstall.exe\" /S"
    expect_eq NoModify "$(get NoModify)" "dword:00000001"
    expect_eq NoRepair "$(get NoRepair)" "dword:00000001"
    # In KB: the installed files' total, rounded either way.
    local bytes size
    bytes=$(cat "$(unix_path "$dir")"/* | wc -c)
    size=$(get EstimatedSize)
    if [[ $size != dword:* ]] || (( 16#${size#dword:} < bytes / 1024 || 16#${size#dword:} > bytes / 1024 + 3 )); then
        fail "EstimatedSize: got '$size' for $bytes bytes"
    fi
    expect_eq "uninstall entries" "$(entry_count)" 1
}

# Runs a setup or uninstaller with the arguments as a player types them
# (/D= takes the rest of the line, spaces and all); sets status.
install() {  # exe "arguments"
    local out
    out=$(probe run "\"$(winpath "$1")\" $2")
    status=$(sed -n 's/^exit=//p' <<<"$out")
    [[ -n $status ]] || fail "could not run ${1##*/} $2: $out"
}

# Runs the uninstaller as the entry's QuietUninstallString does, and waits
# for its copy in %TEMP% too.
quiet_uninstall() {  # [extra args]
    local command
    command=$(entry_value QuietUninstallString)
    [[ -n $command ]] || { fail "no QuietUninstallString"; return; }
    local out
    out=$(probe run "$command${1:+ $1}") || fail "the uninstaller did not end in time: $out"
}

# --- install: default folder and /D= --------------------------------------------
row_install_default_folder() {
    local before
    before=$(disk_listing)
    install "$setup" /S
    expect_eq "setup status" "$status" 0
    expect_installed "$default_dir" "$launcher" "$version"
    # Per user: nothing outside the user's folders, nothing under HKLM.
    expect_eq "files added outside the install folder and shortcuts" \
        "$(comm -13 <(printf '%s\n' "$before") <(disk_listing) | grep -v -e "^./users/$user/AppData/Local/Programs/Vestral" \
            -e "^./users/$user/AppData/Local/Programs " -e 'Вестрал.lnk f ' | tr '\n' ' ')" ""
    grep -qi -e vestral -e kelmix "$prefix/system.reg" && fail "HKLM holds something of ours"
}
row_install_chosen_folder() {
    local dir='C:\Игры\Вестрал и друзья'
    install "$setup" "/S /D=$dir"
    expect_eq "setup status" "$status" 0
    expect_installed "$dir" "$launcher" "$version"
    [[ -e $(unix_path "$default_dir") ]] && fail "the default folder was created too"
    grep -qi -e vestral -e kelmix "$prefix/system.reg" && fail "HKLM holds something of ours"
}

# The setup and the uninstaller it writes show the game's icon, image by image.
row_install_icons() {
    install "$setup" /S
    expect_eq "setup status" "$status" 0
    local out
    out=$(python3 "$here/icons.py" "$launcher" "$setup" "$(installed "" uninstall.exe)" 2>&1) ||
        fail "not the game's icon: $(tr '\n' ' ' <<<"$out")"
}

# --- the installed launcher through the Start-menu shortcut ----------------------
row_launch_start_menu_shortcut() {
    install "$setup" /S
    expect_eq "setup status" "$status" 0
    w "$runtime_installer" "$(winpath "$runtime_dll")" >/dev/null || fail "installing the development runtime"
    local target log=$scratch/runtime.log
    target=$(shortcut_target "$start_menu_lnk")
    expect_eq "Start-menu shortcut target" "$target" "$default_dir\\vestral.exe"
    rm -f "$log"
    VESTRAL_DEVRUNTIME_LOG=$(winpath "$log") timeout 120 wine "$target" >/dev/null 2>&1 &
    local game=$!
    local waited=0
    until grep -q '^Navigate' "$log" 2>/dev/null || ((waited >= 600)); do sleep 0.1; waited=$((waited + 1)); done
    grep -q '^Navigate' "$log" 2>/dev/null || fail "the runtime's log never reached Navigate: $(head -c 300 "$log" 2>/dev/null)"
    probe wait-window KelmixVestral >/dev/null || fail "no game window"
    probe close KelmixVestral >/dev/null || fail "the game window did not close"
    wait "$game" || fail "the launcher ended with status $?"
}

# «Удалить данные игры» deletes the profile holding the data folder that the
# installed launcher hands to the runtime, and nothing else.
row_launch_deleted_profile_is_the_launchers() {
    local other before
    other=$(unix_path "$profile_dir\\AppData\\Local\\kelmix\\Другая игра")
    mkdir -p "$other" && echo data >"$other/settings"
    w "$runtime_installer" "$(winpath "$runtime_dll")" >/dev/null || fail "installing the development runtime"
    before=$(disk_listing)
    install "$setup" /S
    expect_eq "setup status" "$status" 0
    local log=$scratch/runtime.log folder
    VESTRAL_DEVRUNTIME_LOG=$(winpath "$log") timeout 120 wine "$(installed "" vestral.exe)" >/dev/null 2>&1 &
    local game=$!
    local waited=0
    until grep -q '^Navigate' "$log" 2>/dev/null || ((waited >= 600)); do sleep 0.1; waited=$((waited + 1)); done
    folder=$(tr -d '\r' <"$log" 2>/dev/null | sed -n 's/^CreateWebViewEnvironmentWithOptionsInternal .* userDataFolder=//p')
    probe close KelmixVestral >/dev/null || fail "the game window did not close"
    wait "$game" || fail "the launcher ended with status $?"
    [[ $folder == [A-Za-z]:\\* ]] || { fail "no user data folder in the runtime's log: $(head -c 300 "$log" 2>/dev/null)"; return; }
    # What the runtime keeps there.
    mkdir -p "$(unix_path "$folder")/EBWebView/Default" && echo cookies >"$(unix_path "$folder")/EBWebView/Default/Cookies"
    quiet_uninstall /DELETEPROFILE
    [[ -e $(unix_path "$folder") ]] && fail "the launcher's data folder $folder is still there"
    # The PC as it was before the install.
    expect_eq "left after uninstall" "$(diff <(printf '%s\n' "$before") <(disk_listing) |
        grep -v -e "^> ./users/$user/AppData/Local/Programs d" | grep '^[<>]' | tr '\n' ' ')" ""
}

# --- upgrade ----------------------------------------------------------------------
row_upgrade_earlier_same_folder() {
    install "$setup_earlier" /S
    install "$setup" /S
    expect_eq "setup status" "$status" 0
    expect_installed "$default_dir" "$launcher" "$version"
}
# Without /D= the new build goes where the player put the earlier one.
row_upgrade_earlier_chosen_folder() {
    local old='C:\Старая папка\Вестрал'
    install "$setup_earlier" "/S /D=$old"
    expect_eq "earlier setup status" "$status" 0
    install "$setup" /S
    expect_eq "setup status" "$status" 0
    expect_installed "$old" "$launcher" "$version"
    [[ -e $(unix_path "$default_dir") ]] && fail "the default folder was created too"
}
row_upgrade_earlier_other_folder() {
    local new='C:\Игры\Вестрал'
    install "$setup_earlier" /S
    expect_eq "earlier setup status" "$status" 0
    install "$setup" "/S /D=$new"
    expect_eq "setup status" "$status" 0
    expect_installed "$new" "$launcher" "$version"
    [[ -e $(unix_path "$default_dir") ]] && fail "the earlier install's folder is still there: $(ls -A "$(unix_path "$default_dir")" | tr '\n' ' ')"
}
row_upgrade_same_version_again() {
    install "$setup" /S
    install "$setup" /S
    expect_eq "second setup status" "$status" 0
    expect_installed "$default_dir" "$launcher" "$version"
}
row_upgrade_newer_refused_silent() {
    install "$setup_newer" /S
    local before
    before=$(state)
    install "$setup" /S
    expect_eq "setup status" "$status" 4
    expect_unchanged "the refused downgrade" "$before"
    expect_same_file "the newer launcher" "$(installed "" vestral.exe)" "$gamewindow"
}
row_upgrade_newer_asks() {
    install "$setup_newer" /S
    local before out
    before=$(state)
    out=$(probe dialog no "$(winpath "$setup")")
    expect_eq "question" "$(sed -n 's/^text=//p' <<<"$out")" \
        "A newer version of Вестрал (9.0.0) is already installed. Replace it with version $version?"
    expect_eq "setup status after No" "$(sed -n 's/^exit=//p' <<<"$out")" 4
    expect_unchanged "the declined downgrade" "$before"
}
row_upgrade_newer_answered_yes() {
    install "$setup_newer" /S
    local out
    out=$(probe wizard yes - - "$(winpath "$setup")")
    expect_eq "question" "$(sed -n 's/^text=//p' <<<"$out")" \
        "A newer version of Вестрал (9.0.0) is already installed. Replace it with version $version?"
    expect_eq "setup status after Yes" "$(sed -n 's/^exit=//p' <<<"$out")" 0
    expect_installed "$default_dir" "$launcher" "$version"
}

# An earlier install elsewhere that cannot be removed stays as it is, and so
# does everything else: the setup into $elsewhere stops with status 5.
elsewhere='C:\Игры\Вестрал'
expect_elsewhere_kept() {  # what
    local before
    before=$(state)
    install "$setup" "/S /D=$elsewhere"
    expect_eq "setup status" "$status" 5
    expect_unchanged "$1" "$before"
}
row_upgrade_elsewhere_uninstaller_fails() {
    install "$setup_earlier" /S
    # An uninstaller that fails without touching anything: the bootstrapper's
    # stand-in, which logs its arguments and exits with the status asked for.
    cp "$bootstrapper" "$(installed "" uninstall.exe)"
    local log=$scratch/uninstaller.log
    VESTRAL_BOOTSTRAPPER_LOG=$(winpath "$log") VESTRAL_BOOTSTRAPPER_EXIT=2 \
        expect_elsewhere_kept "the install over a failing earlier uninstaller"
    expect_eq "the earlier uninstaller's calls" "$(tr -d '\r' <"$log" 2>/dev/null | tr '\n' '|')" "/S _?=$default_dir|"
}
# Its uninstaller gone: the install is still there while any of its other
# files is.
elsewhere_without() {  # file deleted besides the uninstaller...
    install "$setup_earlier" /S
    local file
    for file in uninstall.exe "$@"; do rm "$(installed "" "$file")"; done
    expect_elsewhere_kept "the install over an earlier one without uninstall.exe${1:+ and $*}"
}
row_upgrade_elsewhere_uninstaller_missing() { elsewhere_without; }
row_upgrade_elsewhere_only_launcher_left() { elsewhere_without THIRD-PARTY-NOTICES.txt; }
row_upgrade_elsewhere_only_notices_left() { elsewhere_without vestral.exe; }
# The game in the target folder too: the setup stops before it touches
# anything there, its launcher first of all.
row_upgrade_elsewhere_target_holds_the_game() {
    install "$setup_earlier" /S
    mkdir -p "$(unix_path "${elsewhere%\\*}")"
    cp -a "$(unix_path "$default_dir")" "$(unix_path "$elsewhere")"
    rm "$(installed "" uninstall.exe)"
    expect_elsewhere_kept "the install over the game in the target folder"
    expect_same_file "the target folder's launcher" "$(installed "$elsewhere" vestral.exe)" "$gamewindow"
}
# Its folder deleted by hand: only the entry is left, and the new one replaces it.
row_upgrade_elsewhere_folder_gone() {
    install "$setup_earlier" /S
    rm -r "$(unix_path "$default_dir")"
    install "$setup" "/S /D=$elsewhere"
    expect_eq "setup status" "$status" 0
    expect_installed "$elsewhere" "$launcher" "$version"
}

# --- the game running: an installed copy of the stand-in game --------------------
start_game() {  # [window class]
    install "$setup_earlier" /S
    timeout 300 wine "$(installed "" vestral.exe)" "$@" >/dev/null 2>&1 &
    probe wait-window "${1:-KelmixVestral}" >/dev/null || fail "the game did not start"
}
stop_game() { probe close "${1:-KelmixVestral}" >/dev/null || fail "the game did not close"; }

row_running_setup_silent() {
    start_game
    local before
    before=$(state)
    install "$setup" /S
    expect_eq "setup status" "$status" 3
    expect_unchanged "setup while the game runs" "$before"
    stop_game
}
row_running_setup_asks() {
    start_game
    local before out
    before=$(state)
    out=$(probe dialog cancel "$(winpath "$setup")")
    expect_eq "question" "$(sed -n 's/^text=//p' <<<"$out")" \
        "Вестрал is running. Close the game, then click Retry to continue or Cancel to quit."
    expect_eq "setup status after Cancel" "$(sed -n 's/^exit=//p' <<<"$out")" 3
    expect_unchanged "setup cancelled while the game runs" "$before"
    stop_game
}
row_running_setup_retry() {
    start_game
    local out
    out=$(probe wizard retry KelmixVestral - "$(winpath "$setup")")
    expect_eq "question" "$(sed -n 's/^text=//p' <<<"$out")" \
        "Вестрал is running. Close the game, then click Retry to continue or Cancel to quit."
    expect_eq "setup status after Retry" "$(sed -n 's/^exit=//p' <<<"$out")" 0
    expect_installed "$default_dir" "$launcher" "$version"
}
row_running_uninstall_silent() {
    start_game
    local before
    before=$(state)
    # With _?= the uninstaller runs in place, so its status reaches us.
    install "$(installed "" uninstall.exe)" "/S _?=$default_dir"
    expect_eq "uninstaller status" "$status" 3
    expect_unchanged "uninstall while the game runs" "$before"
    quiet_uninstall
    expect_unchanged "the entry's quiet uninstall while the game runs" "$before"
    stop_game
}
row_running_without_window() {
    # A launcher still starting (no window yet) cannot be replaced either.
    start_game SomeOtherWindow
    local before
    before=$(state)
    install "$setup" /S
    expect_eq "setup status" "$status" 3
    expect_unchanged "setup while the launcher runs" "$before"
    install "$(installed "" uninstall.exe)" "/S _?=$default_dir"
    expect_eq "uninstaller status" "$status" 3
    expect_unchanged "uninstall while the launcher runs" "$before"
    stop_game SomeOtherWindow
}

row_running_elsewhere_without_window() {
    # The earlier install in another folder is removed first, by its own
    # uninstaller, which finds its launcher running.
    start_game SomeOtherWindow
    local before
    before=$(state)
    install "$setup" '/S /D=C:\Игры\Вестрал'
    expect_eq "setup status" "$status" 3
    expect_unchanged "setup while the earlier install's launcher runs" "$before"
    stop_game SomeOtherWindow
}

# --- uninstall --------------------------------------------------------------------
# The game's profile as the launcher leaves it.
make_game_profile() {
    local dir
    dir=$(unix_path "$game_profile")
    mkdir -p "$dir/EBWebView/Default"
    echo cookies >"$dir/EBWebView/Default/Cookies"
}
row_uninstall_keeps_profile() {
    make_game_profile
    local before
    before=$(disk_listing)
    install "$setup" /S
    expect_eq "setup status" "$status" 0
    quiet_uninstall
    expect_eq "left after uninstall" "$(diff <(printf '%s\n' "$before") <(disk_listing) |
        grep -v -e "^> ./users/$user/AppData/Local/Programs d" | grep '^[<>]' | tr '\n' ' ')" ""
    expect_eq "uninstall entries" "$(entry_count)" 0
    local left
    left=$(registry_mentions HKCU)
    if [[ -n $left ]]; then
        sed 's/^/    HKCU: /' <<<"$left"
        fail "HKCU still holds something of ours"
    fi
}
row_uninstall_delete_profile() {
    local before
    before=$(disk_listing)
    make_game_profile
    install "$setup" /S
    expect_eq "setup status" "$status" 0
    quiet_uninstall /DELETEPROFILE
    expect_eq "left after uninstall" "$(diff <(printf '%s\n' "$before") <(disk_listing) |
        grep -v -e "^> ./users/$user/AppData/Local/Programs d" | grep '^[<>]' | tr '\n' ' ')" ""
    expect_eq "uninstall entries" "$(entry_count)" 0
}
row_uninstall_delete_profile_keeps_other_products() {
    make_game_profile
    local other
    other=$(unix_path "$profile_dir\\AppData\\Local\\kelmix\\Другая игра")
    mkdir -p "$other" && echo data >"$other/settings"
    install "$setup" /S
    expect_eq "setup status" "$status" 0
    quiet_uninstall /DELETEPROFILE
    [[ -e $(unix_path "$game_profile") ]] && fail "the profile is still there"
    [[ -f $other/settings ]] || fail "another kelmix product's data went too"
}
row_uninstall_keeps_players_files() {
    local dir='C:\Games'
    mkdir -p "$(unix_path "$dir")" && echo mine >"$(unix_path "$dir")/notes.txt"
    install "$setup" "/S /D=$dir"
    expect_eq "setup status" "$status" 0
    quiet_uninstall
    expect_eq "left in the chosen folder" "$(ls "$(unix_path "$dir")" | tr '\n' ' ')" "notes.txt "
    [[ -e $(unix_path "$start_menu_lnk") || -e $(unix_path "$desktop_lnk") ]] && fail "a shortcut is left"
    expect_eq "uninstall entries" "$(entry_count)" 0
}

# --- the WebView2 bootstrapper option ----------------------------------------------
# pv_at HIVE-PATH VALUE: the runtime's version as its installer records it.
pv_at() { w reg add "$1\\$webview2_client" /v pv /d "$2" /f >/dev/null 2>&1 || fail "reg add $1"; }
hklm32='HKLM\SOFTWARE\WOW6432Node'
install_with_bootstrapper() {  # expected-calls [exit status of the stand-in]
    local log=$scratch/bootstrapper.log
    rm -f "$log"
    VESTRAL_BOOTSTRAPPER_LOG=$(winpath "$log") VESTRAL_BOOTSTRAPPER_EXIT=${2:-0} install "$setup_bootstrapper" /S
    expect_eq "setup status" "$status" 0
    expect_same_file "launcher" "$(installed "" vestral.exe)" "$launcher"
    expect_eq "bootstrapper calls" "$(cat "$log" 2>/dev/null | tr -d '\r' | tr '\n' '|')" "$1"
}
row_bootstrapper_runtime_absent() { install_with_bootstrapper "/silent /install|"; }
row_bootstrapper_machine_runtime() { pv_at "$hklm32" 120.0.2210.91; install_with_bootstrapper ""; }
row_bootstrapper_user_runtime() { pv_at 'HKCU\Software' 120.0.2210.91; install_with_bootstrapper ""; }
row_bootstrapper_machine_pv_zero() { pv_at "$hklm32" 0.0.0.0; install_with_bootstrapper "/silent /install|"; }
row_bootstrapper_machine_pv_empty() { pv_at "$hklm32" ""; install_with_bootstrapper "/silent /install|"; }
row_bootstrapper_user_pv_zero() { pv_at 'HKCU\Software' 0.0.0.0; install_with_bootstrapper "/silent /install|"; }
# Microsoft's rule reads HKLM's 32-bit view only.
row_bootstrapper_machine_64bit_view_only() { pv_at 'HKLM\SOFTWARE' 120.0.2210.91; install_with_bootstrapper "/silent /install|"; }
row_bootstrapper_fails() { install_with_bootstrapper "/silent /install|" 1; }

# The setup without the option: no bootstrapper in its packed files, as the
# setup with it shows the check can find one.
check_setup_carries_no_bootstrapper() {
    printf '  setup_without_option_carries_none\n'
    row_failed=0
    python3 "$here/nsis_payload.py" contains "$setup_bootstrapper" "$bootstrapper" >/dev/null ||
        fail "the check cannot find the bootstrapper even in $setup_bootstrapper"
    if [[ $setup_carries_bootstrapper == 1 ]]; then
        echo "    (skipped: this build embeds a bootstrapper)"
    elif python3 "$here/nsis_payload.py" contains "$setup" "$bootstrapper" >/dev/null; then
        fail "$setup carries a bootstrapper"
    fi
    if ((row_failed)); then failures=$((failures + 1)); printf '  setup_without_option_carries_none: FAILED\n'; fi
}

# --- language -----------------------------------------------------------------------
running_question_in() {  # locale expected-text
    start_game
    local out
    out=$(LC_ALL=$1 probe dialog cancel "$(winpath "$setup")")
    expect_eq "question" "$(sed -n 's/^text=//p' <<<"$out")" "$2"
    stop_game
}
row_language_russian() {
    running_question_in ru_RU.UTF-8 \
        "Игра «Вестрал» запущена. Закройте её и нажмите «Повторить», чтобы продолжить, или «Отмена», чтобы выйти."
}
row_language_english() {
    running_question_in C.UTF-8 "Вестрал is running. Close the game, then click Retry to continue or Cancel to quit."
}
row_language_other() {
    running_question_in uk_UA.UTF-8 "Вестрал is running. Close the game, then click Retry to continue or Cancel to quit."
}
# Drives a wizard in Russian through tests/installer/probe, which clicks
# through its pages, and keeps each page as <folder>/N.png, read off the
# screen here; sets out to the probe's report.
wizard_with_pictures() {  # folder exe
    local report=$scratch/wizard.out n=1 place x y width height
    rm -f "$report"
    LC_ALL=ru_RU.UTF-8 w "$probe" wizard - - "$(winpath "$1")" "$(winpath "$2")" >"$report" 2>&1 &
    local driver=$!
    while kill -0 "$driver" 2>/dev/null; do
        place=$(tr -d '\r' 2>/dev/null <"$report" | sed -n "s/^shot=$n //p")
        if [[ -z $place ]]; then sleep 0.1; continue; fi
        read -r x y width height <<<"$place"
        xwd -root -display "$DISPLAY" | /usr/bin/convert xwd:- -crop "${width}x$height+$x+$y" +repage -strip \
            "$1/$n.part.png" && mv "$1/$n.part.png" "$1/$n.png" || fail "reading page $n off the screen"
        n=$((n + 1))
    done
    wait "$driver" || fail "the wizard did not end: $(tr -d '\r' <"$report" | tr '\n' '|')"
    out=$(tr -d '\r' <"$report")
}
# Every page of the setup and of the uninstaller, in Russian, clicked through
# as a player would. Their pictures, in $work/screenshots, are what
# docs/screenshots shows: Wine draws the windows' frames (with the icon) on a
# virtual desktop only.
row_language_russian_pages() {
    w reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1 &&
        w reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 800x600 /f >/dev/null 2>&1 ||
        fail "setting a virtual desktop"
    # The desktop reads its mode when it starts, with the prefix's services
    # (kept up again for the rest of the row, as new_prefix does).
    timeout 30 wineserver -k; timeout 30 wineserver -w
    wine "$keepalive" >/dev/null 2>&1 &
    local shots=$work/screenshots out
    rm -rf "$shots" && mkdir -p "$shots/setup" "$shots/uninstall"
    wizard_with_pictures "$shots/setup" "$setup"
    expect_eq "setup pages" "$(grep -e '^page=' -e '^space=' <<<"$out" | sed 's/^space=.*/space/' | tr '\n' '|')" \
        "page=Компоненты устанавливаемой программы|space|page=Выбор папки установки|space|page=Установка завершена|"
    expect_eq "setup status" "$(sed -n 's/^exit=//p' <<<"$out")" 0
    expect_installed "$default_dir" "$launcher" "$version"
    # No "Space required" on the uninstaller's data page: removing frees it.
    wizard_with_pictures "$shots/uninstall" "$(unix_path "$default_dir\\uninstall.exe")"
    expect_eq "uninstaller pages" "$(grep -e '^page=' -e '^space=' <<<"$out" | sed 's/^space=.*/space/' | tr '\n' '|')" \
        "page=Удаление игры «Вестрал»|page=Удаление завершено|"
    expect_eq "uninstall entries" "$(entry_count)" 0
}

# --- an update: the setup the exiting launcher started, /UPDATE=<its pid> ------
# The setup in the background, as the launcher starts it; its exit status
# goes to $scratch/update.out.
start_update() {  # pid
    w "$probe" run "\"$(winpath "$setup")\" /S /UPDATE=$1" >"$scratch/update.out" 2>&1 &
    update_job=$!
}
# Waits for it here (a $(...) could not): sets update_exit.
wait_update() { wait "$update_job"; update_exit=$(tr -d '\r' <"$scratch/update.out" | sed -n 's/^exit=//p'); }

row_update_waits_for_the_launcher() {
    start_game
    local pid kept
    pid=$(probe pid KelmixVestral) || fail "no process id for the game"
    kept=$(unix_path "$game_profile\\WebView\\kept.txt")
    mkdir -p "${kept%/*}" && echo kept >"$kept"
    start_update "$pid"
    sleep 5
    kill -0 "$update_job" 2>/dev/null || fail "the setup did not wait for the launcher to end"
    expect_eq "version while the launcher runs" "$(entry_value DisplayVersion)" 1.0.0
    stop_game
    wait_update
    expect_eq "setup status" "$update_exit" 0
    expect_installed "$default_dir" "$launcher" "$version"
    [[ -f $kept ]] || fail "the profile was not kept"
}
row_update_launcher_already_gone() {
    start_game
    local pid started
    pid=$(probe pid KelmixVestral) || fail "no process id for the game"
    stop_game
    started=$SECONDS
    start_update "$pid"
    wait_update
    expect_eq "setup status" "$update_exit" 0
    (( SECONDS - started < 30 )) || fail "the setup waited $(( SECONDS - started )) s for a launcher already gone"
    expect_installed "$default_dir" "$launcher" "$version"
}
row_update_gives_up_after_a_minute() {
    start_game
    local pid before started
    pid=$(probe pid KelmixVestral) || fail "no process id for the game"
    before=$(state)
    started=$SECONDS
    start_update "$pid"
    wait_update
    expect_eq "setup status" "$update_exit" 3
    (( SECONDS - started >= 60 )) || fail "the setup gave up after $(( SECONDS - started )) s"
    expect_unchanged "an update while the launcher still runs" "$before"
    stop_game
}

# The whole way: a launcher built with update settings finds the setup an
# earlier check kept (signed under a CA of this prefix's own, its manifest
# signed with the key that launcher embeds), starts it as the player closes
# the game, and the setup installs the new version over it, the profile kept;
# the next start is the new version.
row_update_end_to_end() {
    install "$setup_updating" /S
    expect_eq "setup status" "$status" 0
    w "$runtime_installer" "$(winpath "$runtime_dll")" >/dev/null || fail "installing the development runtime"
    local keys=$scratch/keys update kept
    mkdir -p "$keys"
    (
        cd "$keys" &&
            openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out ca.key &&
            openssl req -x509 -new -key ca.key -subj "/CN=Vestral update row CA" -days 2 \
                -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign -out ca.pem &&
            openssl x509 -in ca.pem -outform DER -out ca.der &&
            openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out publisher.key &&
            openssl req -new -key publisher.key -subj "/CN=Vestral Test Publisher" -out publisher.csr &&
            printf 'extendedKeyUsage=codeSigning\nkeyUsage=critical,digitalSignature\n' >publisher.ext &&
            openssl x509 -req -in publisher.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
                -extfile publisher.ext -out publisher.pem
    ) >/dev/null 2>&1 || { fail "openssl could not make the row's certificates"; return; }
    probe trust "$(winpath "$keys/ca.der")" >/dev/null || fail "the row's CA was not trusted"
    update=$(unix_path "$game_profile\\Update")
    mkdir -p "$update"
    osslsigncode sign -certs "$keys/publisher.pem" -key "$keys/publisher.key" -h sha256 -in "$setup_update" \
        -out "$update/Vestral-1.2.0-setup.exe" >/dev/null 2>&1 || fail "osslsigncode could not sign the update"
    "$here/../../tools/sign-update" "$update_key" "$update/Vestral-1.2.0-setup.exe" UPDATE_ROW_NO_PASSWORD \
        >"$update/update.txt" || fail "the manifest was not signed"
    kept=$(unix_path "$game_profile\\WebView\\kept.txt")
    mkdir -p "${kept%/*}" && echo kept >"$kept"

    local log=$scratch/runtime.log waited=0
    VESTRAL_DEVRUNTIME_LOG=$(winpath "$log") timeout 120 wine "$(installed "" vestral.exe)" >/dev/null 2>&1 &
    local game=$!
    until grep -q '^Navigate' "$log" 2>/dev/null || ((waited >= 600)); do sleep 0.1; waited=$((waited + 1)); done
    grep -q '^Navigate' "$log" 2>/dev/null || fail "the runtime's log never reached Navigate"
    probe close KelmixVestral >/dev/null || fail "the game window did not close"
    wait "$game" || fail "the launcher ended with status $?"
    # The setup it started installs once the launcher is gone.
    waited=0
    until [[ $(entry_value DisplayVersion) == 1.2.0 ]] || ((waited >= 60)); do sleep 1; waited=$((waited + 1)); done
    until cmp -s "$(installed "" vestral.exe)" "$gamewindow" || ((waited >= 90)); do sleep 1; waited=$((waited + 1)); done
    sleep 2  # the setup's last registry and shortcut writes
    expect_installed "$default_dir" "$gamewindow" 1.2.0
    [[ -f $kept ]] || fail "the profile was not kept"
    timeout 120 wine "$(installed "" vestral.exe)" >/dev/null 2>&1 &
    probe wait-window KelmixVestral >/dev/null || fail "the new version did not start"
    probe close KelmixVestral >/dev/null || fail "the new version did not close"
}

# --- the tables -----------------------------------------------------------------------
# One row, in the process run_rows started for it.
if (($# == 3)); then
    run_row "$3"
    exit
fi
cleanup() {
    # Rows still running end their prefixes' Wine on TERM.
    if ((${#rows_running[@]})); then
        kill -TERM "${rows_running[@]}" 2>/dev/null
        wait "${rows_running[@]}"
    fi
    end_rows_prefixes
    stop_x
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP
if [[ $table == prefix ]]; then
    start_display
    prepare_template
    exit 0
fi
[[ -f $template/.ready ]] || die "no prepared prefix; run the installer_prefix test first"
deadline=$((SECONDS + table_limit))
end_rows_prefixes
start_display
mkdir -p "$work/rows"
printf '%s\n' "$table"
case $table in
    install) run_rows default_folder chosen_folder icons ;;
    launch) run_rows start_menu_shortcut deleted_profile_is_the_launchers ;;
    upgrade) run_rows earlier_same_folder earlier_chosen_folder earlier_other_folder same_version_again ;;
    upgrade_newer) run_rows refused_silent asks answered_yes ;;
    upgrade_elsewhere) run_rows uninstaller_fails uninstaller_missing only_launcher_left only_notices_left \
        target_holds_the_game folder_gone ;;
    running) run_rows setup_silent setup_asks setup_retry uninstall_silent without_window elsewhere_without_window ;;
    update) run_rows waits_for_the_launcher launcher_already_gone gives_up_after_a_minute end_to_end ;;
    uninstall) run_rows keeps_profile delete_profile delete_profile_keeps_other_products keeps_players_files ;;
    bootstrapper)
        check_setup_carries_no_bootstrapper
        run_rows runtime_absent machine_runtime user_runtime machine_pv_zero machine_pv_empty user_pv_zero \
            machine_64bit_view_only fails ;;
    # The pages' pictures are read off the screen: no other row's windows meanwhile.
    language) run_rows russian_pages && run_rows russian english other ;;
    *) die "unknown table $table" ;;
esac
((failures == 0)) || die "$failures row(s) of $table failed"
echo "all rows passed"
