# Sourced by scripts/windows-package and by the installer's test under Wine: what a Windows
# user receives, made from a Windows build of the program, so that both make it the same way.
# Needs MinGW's binutils, CMake and msitools (wixl, wixl-heat, msibuild), which scripts/setup
# installs.

paquet_windows_arrel="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# The folder a Windows user starts the program from (2), from the bin/ of a Windows build (1):
# the program, VardelMonitorShim.dll, the Qt and MinGW DLLs and the Qt plugins it loads, Qt's
# Catalan translation, the pictures. What ships is stripped; each binary's debug sections go
# to 3, named by the binary's debug link.
carpeta_paquet_windows() { # bin, folder, debug folder
    local bin="$1" carpeta="$2" depuracio="$3"
    local objdump=x86_64-w64-mingw32-objdump objcopy=x86_64-w64-mingw32-objcopy strip=x86_64-w64-mingw32-strip
    rm -rf "$carpeta" "$depuracio"
    mkdir -p "$carpeta/platforms" "$carpeta/styles" "$depuracio/platforms" "$depuracio/styles"

    # The program and the plugins Qt loads, then every DLL of bin/ that one of them imports, and
    # so on; what is not in bin/ is Windows' own.
    local enviats=("lurvia_vardel.exe" "platforms/qwindows.dll") estil i dll trobada nom relatiu
    for estil in "$bin"/styles/*.dll; do enviats+=("styles/$(basename "$estil")"); done
    local -A vists=()
    for ((i = 0; i < ${#enviats[@]}; i++)); do
        while IFS= read -r dll; do
            trobada="$(find "$bin" -maxdepth 1 -type f -iname "$dll" -print -quit)"
            [ -n "$trobada" ] || continue
            nom="$(basename "$trobada")"
            [ -z "${vists[$nom]:-}" ] || continue
            vists[$nom]=1
            enviats+=("$nom")
        done < <("$objdump" -p "$bin/${enviats[$i]}" | sed -n 's/^[[:space:]]*DLL Name: //p')
    done

    # The debug sections apart, then the binary without them or its symbol table (a DLL keeps
    # what its relocations need).
    local opcions
    for relatiu in "${enviats[@]}"; do
        opcions=(--strip-unneeded)
        [[ "$relatiu" == *.exe ]] && opcions=(--strip-all)
        "$objcopy" --only-keep-debug "$bin/$relatiu" "$depuracio/$relatiu.debug"
        "$strip" "${opcions[@]}" -o "$carpeta/$relatiu" "$bin/$relatiu"
        "$objcopy" --add-gnu-debuglink="$depuracio/$relatiu.debug" "$carpeta/$relatiu"
    done

    # The shim is a .NET assembly the runtime loads by name: shipped as built.
    if [ -f "$bin/VardelMonitorShim.dll" ]; then cp "$bin/VardelMonitorShim.dll" "$carpeta/"; fi
    cp "$bin/qt.conf" "$carpeta/"
    cp -r "$bin/assets" "$carpeta/"
    # Qt's own texts in Catalan, read from beside the program only; a folder without it would
    # ship a program whose standard dialogs and menus speak English.
    mkdir -p "$carpeta/translations"
    cp "$bin/translations/qtbase_ca.qm" "$carpeta/translations/"
}

# The folder (1) as a zip (2), the folder itself at its root.
zip_paquet_windows() { # folder, zip
    local zip
    zip="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
    rm -f "$zip"
    (cd "$(dirname "$1")" && cmake -E tar cf "$zip" --format=zip "$(basename "$1")")
}

# The size of the folder's files in KB, rounded up.
mida_paquet_windows() { # folder
    find "$1" -type f -printf '%s\n' | awk '{ s += $1 } END { printf "%d\n", (s + 1023) / 1024 }'
}

# The 8.3 name Windows Installer wants beside a long one (ICE03): the name itself when it is one
# already, else the first six valid characters of its base, "~" and a number, and the first
# three of its extension, upper case; unique among the names given in one call, one per line
# on stdin, "group<TAB>name" (the group: the folder the names share), printed as "short|long"
# or the name alone.
noms_curts_paquet_windows() {
    LC_ALL=C awk -F'\t' '
        function part_valida(t, maxim) { return t != "" && length(t) <= maxim && t !~ /[^A-Za-z0-9_$~!#%&@^`{}()-]/ }
        function curt_valid(n, punt) {
            punt = index(n, ".")
            if (!punt) return part_valida(n, 8)
            return part_valida(substr(n, 1, punt - 1), 8) && part_valida(substr(n, punt + 1), 3)
        }
        function net(t) { gsub(/[^A-Za-z0-9_-]/, "", t); return toupper(t) }
        { grup[NR] = $1; nom[NR] = $2; if (curt_valid($2)) presos[$1 SUBSEP toupper($2)] = 1 }
        END {
            for (i = 1; i <= NR; i++) {
                n = nom[i]
                if (curt_valid(n)) { print n; continue }
                punt = match(n, /\.[^.]*$/)
                base = net(punt ? substr(n, 1, punt - 1) : n); ext = punt ? net(substr(n, punt + 1)) : ""
                if (base == "") base = "F"
                ext = substr(ext, 1, 3)
                for (k = 1; ; k++) {
                    c = substr(base, 1, 8 - length("~" k)) "~" k (ext != "" ? "." ext : "")
                    if (!((grup[i] SUBSEP c) in presos)) break
                }
                presos[grup[i] SUBSEP c] = 1
                print c "|" n
            }
        }'
}

# The version a PE file's version resource gives ("6.4.2.0") and its languages ("1033"; 0, any,
# when it names none), tab-separated; nothing for a file without one.
versio_fitxer_windows() { # file
    local rc versio llengues
    rc="$(x86_64-w64-mingw32-windres -i "$1" -O rc 2>/dev/null)" || return 0
    versio="$(sed -n 's/^ *FILEVERSION \([0-9]*\), *\([0-9]*\), *\([0-9]*\), *\([0-9]*\) *$/\1.\2.\3.\4/p' <<<"$rc" | head -n1)"
    [ -n "$versio" ] || return 0
    llengues="$(sed -n 's/^ *VALUE "Translation", *\(0x[0-9a-fA-F]*\),.*/\1/p' <<<"$rc" \
        | while read -r h; do echo $((h)); done | LC_ALL=C sort -un | paste -sd, -)"
    printf '%s\t%s\n' "$versio" "${llengues:-0}"
}

# The installer (4) of the folder (1) as version 2 by publisher 3, from
# src/recursos/lurvia_vardel.wxs: every file of the folder, one component each, listed by
# wixl-heat.
msi_paquet_windows() { # folder, version, publisher, .msi
    local versio="$2" editor="$3" msi="$4" obra codi mida segures carpeta
    carpeta="$(cd "$1" && pwd)"
    obra="$(mktemp -d)"
    mida="$(mida_paquet_windows "$1")"
    # wixl finds its sources by paths relative to the folder it runs in: the work folder, with
    # the package's folder and the icon linked into it under fixed names.
    ln -s "$carpeta" "$obra/carpeta"
    ln -s "$paquet_windows_arrel/assets/icona/vardel.ico" "$obra/vardel.ico"
    (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) \
        | wixl-heat --var var.Carpeta --directory-ref CARPETA --component-group Fitxers --win64 -p "" \
        >"$obra/fitxers.wxs"
    (cd "$obra" && wixl -a x64 -D Win64=yes -D Versio="$versio" -D Editor="$editor" -D Carpeta=carpeta \
        -D Icona=vardel.ico -D Mida="$mida" -o paquet.msi "$paquet_windows_arrel/src/recursos/lurvia_vardel.wxs" fitxers.wxs)
    local p="$obra/paquet.msi"
    sql() { msibuild "$p" -q "$1"; }
    taula_obra() { msiinfo export "$p" "$1" | tr -d '\r' | tail -n +4; }
    falla_paquet() { echo "FALLA: $*" >&2; rm -rf "$obra"; return 1; }
    # What wixl cannot say: the database's code page (its strings are Catalan), the package's
    # language, kept with the package code wixl chose, and that the desktop's properties are
    # secure (an elevated install takes no other public property from the command line).
    printf '\r\n\r\n1252\t_ForceCodepage\r\n' >"$obra/_ForceCodepage.idt"
    msibuild "$p" -i "$obra/_ForceCodepage.idt"
    segures="$(taula_obra Property | awk -F'\t' '$1 == "SecureCustomProperties" { print $2 }')"
    [ -n "$segures" ] || { falla_paquet "el .msi de wixl no té SecureCustomProperties"; return 1; }
    sql "UPDATE \`Property\` SET \`Value\` = '$segures;DRECERA_ESCRIPTORI;DRECERA_DESADA' WHERE \`Property\` = 'SecureCustomProperties'"

    # wixl writes HKMU as the root 4, which is none: Windows Installer's HKMU is -1.
    [ "$(taula_obra Registry | awk -F'\t' '$2 == 4' | wc -l)" -gt 0 ] || { falla_paquet "cap valor HKMU al .msi de wixl"; return 1; }
    sql "UPDATE \`Registry\` SET \`Root\` = -1 WHERE \`Root\` = 4"
    # Absent="disallow" (attribute 16), which wixl drops.
    sql "UPDATE \`Feature\` SET \`Attributes\` = 16 WHERE \`Feature\` = 'Programa'"
    # wixl marks its property-setting actions no-impersonate (2048), which only a deferred
    # action can be.
    sql "UPDATE \`CustomAction\` SET \`Type\` = 51 WHERE \`Type\` = 2099"
    # The folder outside Program Files refused, once CostFinalize has resolved it, in both
    # sequences (the interface's runs first when there is one).
    local condicio='NOT Installed AND (NOT (CARPETA ~<< ProgramFiles64Folder) OR CARPETA ~= ProgramFiles64Folder OR CARPETA >< "\..\" OR CARPETA >< "\.\")'
    sql "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Target\`) VALUES ('CarpetaForaProgramFiles', 19, '[MotiuCarpeta]')"
    local sequencia fi_cost
    for sequencia in InstallExecuteSequence InstallUISequence; do
        fi_cost="$(taula_obra "$sequencia" | awk -F'\t' '$1 == "CostFinalize" { print $3 }')"
        [ -n "$fi_cost" ] || { falla_paquet "cap CostFinalize a $sequencia"; return 1; }
        sql "INSERT INTO \`$sequencia\` (\`Action\`, \`Condition\`, \`Sequence\`) VALUES ('CarpetaForaProgramFiles', '$condicio', $((fi_cost + 5)))"
    done

    # Short names beside the long ones (ICE03): files by their folder, folders by their parent,
    # shortcuts by theirs.
    local taula columna clau grup
    for taula in File Directory Shortcut; do
        case "$taula" in
            File) columna=FileName clau=File ;;
            Directory) columna=DefaultDir clau=Directory ;;
            Shortcut) columna=Name clau=Shortcut ;;
        esac
        # File: key, component, name; Directory: key, parent, name; Shortcut: key, folder, name.
        taula_obra "$taula" | cut -f1-3 >"$obra/noms.txt"
        if [ "$taula" = File ]; then
            # A file's folder is its component's.
            taula_obra Component | awk -F'\t' '{ print $1 "\t" $3 }' >"$obra/components.txt"
            awk -F'\t' 'NR == FNR { dir[$1] = $2; next } { print $1 "\t" dir[$2] "\t" $3 }' \
                "$obra/components.txt" "$obra/noms.txt" >"$obra/noms2.txt" && mv "$obra/noms2.txt" "$obra/noms.txt"
        fi
        awk -F'\t' '$3 != "." && $3 != "SourceDir" && $3 !~ /\|/' "$obra/noms.txt" >"$obra/llargs.txt"
        cut -f2,3 "$obra/llargs.txt" | noms_curts_paquet_windows | paste "$obra/llargs.txt" - \
            | while IFS=$'\t' read -r clau_fila grup nom nou; do
                [ "$nom" = "$nou" ] || sql "UPDATE \`$taula\` SET \`$columna\` = '$nou' WHERE \`$clau\` = '$clau_fila'"
            done
    done

    # Versioned files carry their version and languages, so Windows Installer compares them by
    # version; only the unversioned ones keep a hash.
    local id font versio_llengua
    sed -n 's|.*<File Id="\([^"]*\)" KeyPath="yes" Source="\$(var.Carpeta)/\([^"]*\)"/>.*|\1\t\2|p' "$obra/fitxers.wxs" \
        | while IFS=$'\t' read -r id font; do
            versio_llengua="$(versio_fitxer_windows "$carpeta/$font")"
            [ -n "$versio_llengua" ] || continue
            sql "UPDATE \`File\` SET \`Version\` = '${versio_llengua%%$'\t'*}', \`Language\` = '${versio_llengua#*$'\t'}' WHERE \`File\` = '$id'"
            sql "DELETE FROM \`MsiFileHash\` WHERE \`File_\` = '$id'"
        done

    # The administrators' folder under ProgramData, with the list the program itself gives it:
    # owned by Administrators, SYSTEM and Administrators in full control, inherited by what is
    # put in it, none of ProgramData's.
    printf '%s\r\n' "MsiLockPermissionsEx	LockObject	Table	SDDLText	Condition" "s72	s72	s32	s0	S255" \
        "MsiLockPermissionsEx	MsiLockPermissionsEx" \
        "CarpetaAdministradors	CARPETA_ADMINISTRADORS	CreateFolder	O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)	" \
        >"$obra/MsiLockPermissionsEx.idt"
    msibuild "$p" -i "$obra/MsiLockPermissionsEx.idt"

    codi="$(msiinfo suminfo "$p" | sed -n 's/^Revision number (UUID): //p')"
    [ -n "$codi" ] || { falla_paquet "el .msi de wixl no té codi de paquet"; return 1; }
    msibuild "$p" -s "Lurvia Vardel $versio" "$editor" "x64;1027" "$codi"
    mv "$p" "$msi"
    rm -rf "$obra"
}
