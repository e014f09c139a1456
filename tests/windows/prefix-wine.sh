# Sourced by the scripts that run Windows programs: a quiet, throw-away Wine prefix of
# this run, removed on exit. C: gets a known label first, since Wine reads a volume label
# only when it mounts the drive.
prefix_wine="$(mktemp -d /tmp/vardel-wine.XXXXXX)"
trap 'WINEPREFIX="$prefix_wine" wineserver -k >/dev/null 2>&1 || true; rm -rf "$prefix_wine"' EXIT
export WINEPREFIX="$prefix_wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
export VARDEL_ETIQUETA_C="Vardel Català"
mkdir -p "$prefix_wine/drive_c"
printf '%s' "$VARDEL_ETIQUETA_C" >"$prefix_wine/drive_c/.windows-label"
wineboot -i >/dev/null 2>&1 || true
