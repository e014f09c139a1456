# Sourced by the scripts that run Windows programs: a quiet, throw-away Wine prefix of
# this run, removed on exit (tancar_prefix_wine). C: gets a known label first, since Wine reads
# a volume label only when it mounts the drive. With VARDEL_PREFIX_WINE, the caller's prefix
# instead, which this run only stops: the installer's test starts there what it installed.
# No menu entries or file associations of Wine's own: they would land in this machine's home.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" WINEARCH=win64
export VARDEL_ETIQUETA_C="Vardel Català"
if [ -n "${VARDEL_PREFIX_WINE:-}" ]; then
    prefix_wine="$VARDEL_PREFIX_WINE"
    prefix_wine_propi=
else
    prefix_wine="$(mktemp -d /tmp/vardel-wine.XXXXXX)"
    prefix_wine_propi=1
fi
tancar_prefix_wine() {
    # Until its last process has gone: one still ending may write into the prefix being removed.
    WINEPREFIX="$prefix_wine" wineserver -k >/dev/null 2>&1 || true
    WINEPREFIX="$prefix_wine" wineserver -w >/dev/null 2>&1 || true
    if [ -n "$prefix_wine_propi" ]; then rm -rf "$prefix_wine"; fi
}
trap tancar_prefix_wine EXIT
export WINEPREFIX="$prefix_wine"
if [ -n "$prefix_wine_propi" ]; then
    mkdir -p "$prefix_wine/drive_c"
    printf '%s' "$VARDEL_ETIQUETA_C" >"$prefix_wine/drive_c/.windows-label"
    wineboot -i >/dev/null 2>&1 || true
fi
