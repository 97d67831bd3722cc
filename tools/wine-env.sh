# The one rule for every Wine process that ./dev, the tests and the benchmarks
# start; sourced by all of them (POSIX sh, for wine-run).
#
#   vestral_wine_env DIR
# HOME becomes DIR/home, a folder of the build tree. Wine links a prefix's
# Desktop, Documents and the like to $HOME's folders, so a setup's shortcuts
# land there and never on the developer's desktop; winemenubuilder, which
# turns shortcuts into desktop menu entries and file associations, does not
# run; nor are Mono and Gecko asked for. The first HOME stays in
# VESTRAL_REAL_HOME, for the test that checks it is left untouched.
vestral_wine_env() {
    VESTRAL_REAL_HOME=${VESTRAL_REAL_HOME:-$HOME}
    HOME=$1/home
    mkdir -p "$HOME" || return 1
    # These would take the desktop folders and menus back to the real home.
    unset XDG_CONFIG_HOME XDG_DATA_HOME
    # Quiet but for memory-layout errors: a process that cannot set up its
    # address space otherwise ends at once without a word.
    WINEDEBUG=${WINEDEBUG:--all,err+virtual}
    WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
    export VESTRAL_REAL_HOME HOME WINEDEBUG WINEDLLOVERRIDES
}

#   vestral_wine_prefix_home PREFIX
# A prefix kept from before this rule links its user folders to the home it
# was made with: they point at this HOME instead.
vestral_wine_prefix_home() {
    find "$1/drive_c/users" -mindepth 2 -maxdepth 2 -type l ! -lname "$HOME" ! -lname "$HOME/*" \
        -exec ln -sfn "$HOME" {} \; 2>/dev/null || true
}
