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

# The installer (4) of the folder (1) as version 2 by publisher 3, from
# src/recursos/lurvia_vardel.wxs: every file of the folder, one component each, listed by
# wixl-heat.
msi_paquet_windows() { # folder, version, publisher, .msi
    local versio="$2" editor="$3" msi="$4" obra codi mida segures
    obra="$(mktemp -d)"
    mida="$(mida_paquet_windows "$1")"
    # wixl finds its sources by paths relative to the folder it runs in: the work folder, with
    # the package's folder and the icon linked into it under fixed names.
    ln -s "$(cd "$1" && pwd)" "$obra/carpeta"
    ln -s "$paquet_windows_arrel/assets/icona/vardel.ico" "$obra/vardel.ico"
    (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) \
        | wixl-heat --var var.Carpeta --directory-ref CARPETA --component-group Fitxers --win64 -p "" \
        >"$obra/fitxers.wxs"
    (cd "$obra" && wixl -a x64 -D Win64=yes -D Versio="$versio" -D Editor="$editor" -D Carpeta=carpeta \
        -D Icona=vardel.ico -D Mida="$mida" -o paquet.msi "$paquet_windows_arrel/src/recursos/lurvia_vardel.wxs" fitxers.wxs)
    # What wixl cannot say: the database's code page (its strings are Catalan), the package's
    # language, kept with the package code wixl chose, and that the desktop's property is
    # secure (an elevated install takes no other public property from the command line).
    printf '\r\n\r\n1252\t_ForceCodepage\r\n' >"$obra/_ForceCodepage.idt"
    msibuild "$obra/paquet.msi" -i "$obra/_ForceCodepage.idt"
    segures="$(msiinfo export "$obra/paquet.msi" Property | tr -d '\r' | awk -F'\t' '$1 == "SecureCustomProperties" { print $2 }')"
    [ -n "$segures" ] || { echo "FALLA: el .msi de wixl no té SecureCustomProperties" >&2; rm -rf "$obra"; return 1; }
    msibuild "$obra/paquet.msi" -q "UPDATE \`Property\` SET \`Value\` = '$segures;DRECERA_ESCRIPTORI' WHERE \`Property\` = 'SecureCustomProperties'"
    codi="$(msiinfo suminfo "$obra/paquet.msi" | sed -n 's/^Revision number (UUID): //p')"
    [ -n "$codi" ] || { echo "FALLA: el .msi de wixl no té codi de paquet" >&2; rm -rf "$obra"; return 1; }
    msibuild "$obra/paquet.msi" -s "Lurvia Vardel $versio" "$editor" "x64;1027" "$codi"
    mv "$obra/paquet.msi" "$msi"
    rm -rf "$obra"
}
