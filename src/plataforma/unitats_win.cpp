/*
 * Answers the questions about volumes and files through Win32 calls, with UTF-8 text at the
 * interface and UTF-16 inside. Volume questions first bring the root to the form the call wants,
 * either with its final backslash or, for the cluster size, by asking which volume holds the path.
 * File questions go through ruta_extesa, so paths beyond MAX_PATH work, and mostly read from a
 * handle opened for metadata alone. Failures come back as an empty result, and mida_assignada adds
 * the system's error code.
 */
#include <windows.h>

#include <algorithm>
#include <vector>

#include "plataforma/maneta_win.h"
#include "plataforma/unitats.h"
#include "plataforma/utf16_win.h"

namespace vardel::plataforma {

namespace {

using win::a_utf16;
using win::a_utf8;
using win::Maneta;
using win::ruta_extesa;

// The volume calls want a root with its final backslash ("C:\", "\\server\share\").
std::wstring arrel_amb_barra(const std::string& arrel) {
    std::wstring text = a_utf16(arrel);
    std::replace(text.begin(), text.end(), L'/', L'\\');
    if (!text.empty() && text.back() != L'\\') text.push_back(L'\\');
    return text;
}

// Sharing everything keeps these opens from getting in the way of others that read, write or
// delete the file meanwhile.
constexpr DWORD kCompartirTot = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Metadata only: no access right asked, so neither a lock nor a denied read stops it;
// FILE_FLAG_BACKUP_SEMANTICS lets folders open too.
Maneta obrir_metadades(const std::wstring& ruta, DWORD indicadors) {
    return Maneta(CreateFileW(ruta.c_str(), 0, kCompartirTot, nullptr, OPEN_EXISTING,
                              indicadors | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

}  // namespace

std::vector<std::string> Unitats::arrels() const {
    std::vector<wchar_t> buffer(256);
    for (;;) {
        // On success n leaves out the final null, so it is below the buffer size; when the buffer
        // is short, n is the size needed and the loop asks again.
        const DWORD n = GetLogicalDriveStringsW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (n == 0) return {};
        if (n < buffer.size()) break;
        buffer.assign(n + 1, L'\0');
    }
    std::vector<std::string> resultat;
    // A null ends each root and an empty root ends the list: "C:\" has 3 characters, so p moves on
    // by 4.
    for (const wchar_t* p = buffer.data(); *p != L'\0'; p += wcslen(p) + 1) resultat.push_back(a_utf8(p));
    return resultat;
}

TipusUnitat Unitats::tipus(const std::string& arrel) const {
    switch (GetDriveTypeW(arrel_amb_barra(arrel).c_str())) {
        case DRIVE_NO_ROOT_DIR:
            return TipusUnitat::SenseArrel;
        case DRIVE_REMOVABLE:
            return TipusUnitat::Extraible;
        case DRIVE_FIXED:
            return TipusUnitat::Fixa;
        case DRIVE_REMOTE:
            return TipusUnitat::Remota;
        case DRIVE_CDROM:
            return TipusUnitat::CdRom;
        case DRIVE_RAMDISK:
            return TipusUnitat::Ram;
        default:
            return TipusUnitat::Desconegut;
    }
}

std::string Unitats::etiqueta(const std::string& arrel) const {
    wchar_t nom[MAX_PATH + 1] = {};
    // A volume that cannot be read and one without a label both give an empty string.
    if (!GetVolumeInformationW(arrel_amb_barra(arrel).c_str(), nom, MAX_PATH + 1, nullptr, nullptr, nullptr,
                               nullptr, 0)) {
        return {};
    }
    return a_utf8(nom);
}

std::optional<EspaiUnitat> Unitats::espai(const std::string& arrel) const {
    ULARGE_INTEGER lliure{}, total{};
    // The first figure is what the calling user may still use, so a disk quota can make it smaller
    // than the free space of the volume.
    if (!GetDiskFreeSpaceExW(arrel_amb_barra(arrel).c_str(), &lliure, &total, nullptr)) return std::nullopt;
    return EspaiUnitat{lliure.QuadPart, total.QuadPart};
}

std::optional<std::uint64_t> Unitats::mida_cluster(const std::string& arrel) const {
    // The root of the volume that holds the path, mount folders included.
    const std::wstring ruta = ruta_extesa(arrel);
    if (ruta.empty()) return std::nullopt;
    std::vector<wchar_t> buffer(std::max<std::size_t>(ruta.size() + 2, MAX_PATH + 1), L'\0');
    if (!GetVolumePathNameW(ruta.c_str(), buffer.data(), static_cast<DWORD>(buffer.size())))
        return std::nullopt;
    // The root in its plain form ("C:\", "\\server\share\"), the one GetDiskFreeSpaceW documents.
    std::wstring volum(buffer.data());
    // "\\?\UNC\" has 8 characters and is replaced by "\\"; "\\?\" has 4 and is dropped. A
    // "\\?\Volume{...}\" root has no colon at index 5 and stays as it is.
    if (volum.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        volum = L"\\\\" + volum.substr(8);
    } else if (volum.size() >= 6 && volum.rfind(L"\\\\?\\", 0) == 0 && volum[5] == L':') {
        volum = volum.substr(4);
    }
    DWORD sectors_cluster = 0, bytes_sector = 0, lliures = 0, totals = 0;
    if (!GetDiskFreeSpaceW(volum.c_str(), &sectors_cluster, &bytes_sector, &lliures, &totals))
        return std::nullopt;
    // Widened before the product: 8 sectors of 512 bytes give 4096.
    const std::uint64_t cluster = static_cast<std::uint64_t>(sectors_cluster) * bytes_sector;
    if (cluster == 0) return std::nullopt;
    return cluster;
}

std::optional<InfoFitxer> Unitats::info_fitxer(const std::string& ruta) const {
    // The link itself, not what it points to.
    const Maneta fitxer = obrir_metadades(ruta_extesa(ruta), FILE_FLAG_OPEN_REPARSE_POINT);
    if (!fitxer) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION dades{};
    FILE_STANDARD_INFO estandard{};
    // The first call gives identity, links and times; the allocated size comes only from the
    // second, so both must succeed.
    if (!GetFileInformationByHandle(fitxer.get(), &dades) ||
        !GetFileInformationByHandleEx(fitxer.get(), FileStandardInfo, &estandard, sizeof estandard)) {
        return std::nullopt;
    }
    InfoFitxer info;
    info.atributs = dades.dwFileAttributes;
    info.es_carpeta = (dades.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // True for each kind of reparse point, junctions included; es_enllac_simbolic and es_unio
    // below tell them apart by tag.
    info.es_enllac = (dades.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    info.es_especial =
        (dades.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0 || GetFileType(fitxer.get()) != FILE_TYPE_DISK;
    info.mida_logica =
        info.es_carpeta ? 0 : static_cast<std::uint64_t>(std::max<LONGLONG>(0, estandard.EndOfFile.QuadPart));
    info.mida_assignada =
        static_cast<std::uint64_t>(std::max<LONGLONG>(0, estandard.AllocationSize.QuadPart));
    info.dispositiu = dades.dwVolumeSerialNumber;
    // The file index is unique only within a volume, so it identifies a file together with
    // dispositiu.
    info.identitat = (static_cast<std::uint64_t>(dades.nFileIndexHigh) << 32) | dades.nFileIndexLow;
    info.enllacos = dades.nNumberOfLinks;
    // FILETIME counts 100 ns steps from 1601-01-01 UTC.
    const std::uint64_t escrit = (static_cast<std::uint64_t>(dades.ftLastWriteTime.dwHighDateTime) << 32) |
                                 dades.ftLastWriteTime.dwLowDateTime;
    // 116444736000000000 is 1970-01-01 in those steps, so the result is in Unix seconds:
    // 116444736010000000 gives 1.
    info.modificacio = (static_cast<double>(escrit) - 116444736000000000.0) / 1e7;
    // On this system canvi carries the creation time.
    const std::uint64_t creat = (static_cast<std::uint64_t>(dades.ftCreationTime.dwHighDateTime) << 32) |
                                dades.ftCreationTime.dwLowDateTime;
    info.canvi = (static_cast<double>(creat) - 116444736000000000.0) / 1e7;
    if (info.es_enllac) {
        // WSL's symbolic links carry their own tag; older headers lack it.
        constexpr DWORD kEtiquetaEnllacLx = 0xA000001DL;
        FILE_ATTRIBUTE_TAG_INFO etiqueta{};
        if (GetFileInformationByHandleEx(fitxer.get(), FileAttributeTagInfo, &etiqueta, sizeof etiqueta)) {
            info.es_enllac_simbolic =
                etiqueta.ReparseTag == IO_REPARSE_TAG_SYMLINK || etiqueta.ReparseTag == kEtiquetaEnllacLx;
            info.es_unio = info.es_carpeta && etiqueta.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT;
        }
    }
    return info;
}

LecturaAssignacio Unitats::mida_assignada(const std::string& ruta) const {
    const std::wstring extesa = ruta_extesa(ruta);
    // The path is converted first because that calls the system too; clearing the code afterwards
    // keeps an old error from being reported for this open.
    SetLastError(ERROR_SUCCESS);
    // Without FILE_FLAG_OPEN_REPARSE_POINT a link is followed, so the size is the target's,
    // whereas info_fitxer measures the link itself.
    const Maneta fitxer = obrir_metadades(extesa, FILE_ATTRIBUTE_NORMAL);
    if (!fitxer) return {std::nullopt, static_cast<std::uint32_t>(GetLastError())};
    FILE_STANDARD_INFO estandard{};
    SetLastError(ERROR_SUCCESS);
    if (!GetFileInformationByHandleEx(fitxer.get(), FileStandardInfo, &estandard, sizeof estandard)) {
        return {std::nullopt, static_cast<std::uint32_t>(GetLastError())};
    }
    return {static_cast<std::uint64_t>(std::max<LONGLONG>(0, estandard.AllocationSize.QuadPart)), 0u};
}

std::optional<std::uint32_t> Unitats::atributs(const std::string& ruta) const {
    // Needs no handle; for a symbolic link it gives the attributes of the link.
    const DWORD bits = GetFileAttributesW(ruta_extesa(ruta).c_str());
    if (bits == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    return bits;
}

}  // namespace vardel::plataforma
