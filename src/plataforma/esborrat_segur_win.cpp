#include <windows.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plataforma/elevacio.h"
#include "plataforma/entorn.h"
#include "plataforma/esborrat_segur.h"
#include "plataforma/maneta_win.h"
#include "plataforma/reanomenar_win.h"
#include "plataforma/utf16_win.h"

namespace vardel::plataforma {

using win::a_utf16;
using win::a_utf8;
using win::Maneta;

namespace {

constexpr DWORD kCompartirTot = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr int kProfunditatMaxima = 256;

double segons(const LARGE_INTEGER& t) {
    // FILETIME counts 100 ns steps from 1601-01-01 UTC.
    return (static_cast<double>(t.QuadPart) - 116444736000000000.0) / 1e7;
}

// The newer of the last write and the creation: a file just extracted with an old write time
// is new.
double temps_edat(const LARGE_INTEGER& escrit, const LARGE_INTEGER& creat) {
    return std::max(segons(escrit), segons(creat));
}

using win::sense_prefix;

// Where the handle really leads, without the extended prefix; empty when the system cannot
// tell (then nothing is taken as inside).
std::wstring ruta_final(HANDLE h) { return sense_prefix(win::ruta_final(h)); }

bool iguals(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() && CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                                        static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::wstring sense_barra_final(std::wstring ruta) {
    while (ruta.size() > 3 && (ruta.back() == L'\\' || ruta.back() == L'/')) ruta.pop_back();
    for (wchar_t& c : ruta) {
        if (c == L'/') c = L'\\';
    }
    return ruta;
}

// `ruta` is `arrel` or lies under it, letter case ignored as the file system does.
bool dins(const std::wstring& ruta, const std::wstring& arrel) {
    if (ruta.empty() || arrel.empty() || ruta.size() < arrel.size()) return false;
    if (!iguals(std::wstring_view(ruta).substr(0, arrel.size()), arrel)) return false;
    return ruta.size() == arrel.size() || arrel.back() == L'\\' || ruta[arrel.size()] == L'\\';
}

// A folder opened as itself, never through a reparse point at its name; with `esborrar`, so
// that this very handle can delete it.
Maneta obrir_carpeta(const std::wstring& ruta, bool esborrar = false) {
    return Maneta(CreateFileW(ruta.c_str(),
                              FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE | (esborrar ? DELETE : 0),
                              kCompartirTot, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

struct Entrada {
    std::wstring nom;
    DWORD atributs = 0;
    LARGE_INTEGER escrit{};
    LARGE_INTEGER creat{};
    std::uint64_t mida = 0;
};

// The entries of the folder the handle holds, so what is listed is what was checked.
DWORD llistar(HANDLE carpeta, std::vector<Entrada>& entrades) {
    alignas(8) static thread_local unsigned char buffer[64 * 1024];
    FILE_INFO_BY_HANDLE_CLASS classe = FileIdBothDirectoryRestartInfo;
    for (;;) {
        if (!GetFileInformationByHandleEx(carpeta, classe, buffer, sizeof buffer)) {
            const DWORD error = GetLastError();
            return error == ERROR_NO_MORE_FILES ? 0 : error;
        }
        classe = FileIdBothDirectoryInfo;
        for (std::size_t pos = 0;;) {
            const auto* d = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + pos);
            const std::wstring nom(d->FileName, d->FileNameLength / sizeof(wchar_t));
            if (nom != L"." && nom != L"..") {
                Entrada e;
                e.nom = nom;
                e.atributs = d->FileAttributes;
                e.escrit = d->LastWriteTime;
                e.creat = d->CreationTime;
                e.mida = static_cast<std::uint64_t>(std::max<LONGLONG>(0, d->EndOfFile.QuadPart));
                entrades.push_back(std::move(e));
            }
            if (d->NextEntryOffset == 0) break;
            pos += d->NextEntryOffset;
        }
    }
}

struct Recorregut {
    const PeticioNeteja& p;
    std::wstring arrel_final;
    bool aturat = false;

    void informar(const FetNeteja& f) const {
        if (p.informar) p.informar(f);
    }
    bool cal_aturar() {
        if (!aturat && p.aturat && p.aturat()) aturat = true;
        return aturat;
    }
    static FetNeteja fet(TipusFetNeteja tipus, const std::wstring& ruta, std::uint32_t codi = 0) {
        FetNeteja f;
        f.tipus = tipus;
        f.ruta = a_utf8(sense_prefix(ruta));
        f.codi = codi;
        return f;
    }

    DWORD carpeta(HANDLE h, const std::wstring& ruta, int profunditat) {
        std::vector<Entrada> entrades;
        if (const DWORD error = llistar(h, entrades); error != 0) return error;
        std::sort(entrades.begin(), entrades.end(),
                  [](const Entrada& a, const Entrada& b) { return a.nom < b.nom; });
        for (const Entrada& e : entrades) {
            if (cal_aturar()) break;
            const std::wstring cami = ruta + L"\\" + e.nom;
            const bool es_carpeta = (e.atributs & FILE_ATTRIBUTE_DIRECTORY) != 0;
            if ((e.atributs & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
                FetNeteja f = fet(TipusFetNeteja::Enllac, cami);
                f.carpeta = es_carpeta;
                informar(f);
            } else if (es_carpeta) {
                subcarpeta(cami, profunditat);
            } else if ((e.atributs & FILE_ATTRIBUTE_DEVICE) != 0) {
                informar(fet(TipusFetNeteja::NoRegular, cami));
            } else {
                FetNeteja f = fet(TipusFetNeteja::Fitxer, cami);
                f.mida = e.mida;
                f.modificacio = segons(e.escrit);
                f.creacio = segons(e.creat);
                informar(f);
                if (p.tall_esborrat && temps_edat(e.escrit, e.creat) <= *p.tall_esborrat) esborrar(cami, e);
            }
        }
        return 0;
    }

    void subcarpeta(const std::wstring& cami, int profunditat) {
        FetNeteja enllac = fet(TipusFetNeteja::Enllac, cami);
        enllac.carpeta = true;
        if (profunditat >= kProfunditatMaxima) {
            informar(fet(TipusFetNeteja::ErrorLlistat, cami, CODI_NETEJA_MASSA_PROFUND));
            return;
        }
        const Maneta filla = obrir_carpeta(cami, p.esborrar_carpetes);
        if (!filla) {
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
                informar(fet(TipusFetNeteja::ErrorLlistat, cami, error));
            return;
        }
        // Judged again through its own handle: swapped for a junction, or leading out of the root
        // through one above it, it is a leaf.
        FILE_BASIC_INFO basic{};
        if (!GetFileInformationByHandleEx(filla.get(), FileBasicInfo, &basic, sizeof basic) ||
            (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
            (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
            !dins(ruta_final(filla.get()), arrel_final)) {
            informar(enllac);
            return;
        }
        if (const DWORD error = carpeta(filla.get(), cami, profunditat + 1); error != 0) {
            informar(fet(TipusFetNeteja::ErrorLlistat, cami, error));
            return;
        }
        // Through the handle that was judged: the folder goes when it closes, if it is empty
        // (else the system refuses and it stays).
        if (p.esborrar_carpetes && !aturat && dins(ruta_final(filla.get()), arrel_final)) {
            FILE_DISPOSITION_INFO disposicio{};
            disposicio.DeleteFile = TRUE;
            SetFileInformationByHandle(filla.get(), FileDispositionInfo, &disposicio, sizeof disposicio);
        }
    }

    void esborrar(const std::wstring& cami, const Entrada& e) {
        FetNeteja resultat = fet(TipusFetNeteja::NoEsborrat, cami);
        resultat.mida = e.mida;
        // Never forced: a read-only or system file stays, whatever could be done to it.
        if ((e.atributs & FILE_ATTRIBUTE_READONLY) != 0) {
            resultat.codi = CODI_NETEJA_NOMES_LECTURA;
            informar(resultat);
            return;
        }
        if ((e.atributs & FILE_ATTRIBUTE_SYSTEM) != 0) {
            resultat.codi = CODI_NETEJA_SISTEMA;
            informar(resultat);
            return;
        }
        // Not shared for deletion: while it is open nobody renames or replaces it. A program
        // that holds it without sharing makes this fail: the file is in use.
        const Maneta victima(CreateFileW(cami.c_str(), DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!victima) {
            const DWORD error = GetLastError();
            resultat.codi =
                error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ? CODI_NETEJA_EN_US : error;
            informar(resultat);
            return;
        }
        FILE_BASIC_INFO basic{};
        FILE_STANDARD_INFO estandard{};
        if (!GetFileInformationByHandleEx(victima.get(), FileBasicInfo, &basic, sizeof basic) ||
            !GetFileInformationByHandleEx(victima.get(), FileStandardInfo, &estandard, sizeof estandard)) {
            resultat.codi = GetLastError();
            informar(resultat);
            return;
        }
        if ((basic.FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
            estandard.Directory) {
            resultat.codi = CODI_NETEJA_CANVIAT;
            informar(resultat);
            return;
        }
        // Written to since it was listed: no longer old, left alone.
        if (temps_edat(basic.LastWriteTime, basic.CreationTime) > *p.tall_esborrat) return;
        resultat.mida = static_cast<std::uint64_t>(std::max<LONGLONG>(0, estandard.EndOfFile.QuadPart));
        if ((basic.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
            resultat.codi = CODI_NETEJA_NOMES_LECTURA;
            informar(resultat);
            return;
        }
        if ((basic.FileAttributes & FILE_ATTRIBUTE_SYSTEM) != 0) {
            resultat.codi = CODI_NETEJA_SISTEMA;
            informar(resultat);
            return;
        }

        GanxoEsborrat::actual().abans_desvincular(resultat.ruta);

        // The last confirmation, through the handle that will delete it.
        if (!dins(ruta_final(victima.get()), arrel_final)) {
            resultat.codi = CODI_NETEJA_FORA;
            informar(resultat);
            return;
        }
        FILE_DISPOSITION_INFO disposicio{};
        disposicio.DeleteFile = TRUE;
        if (!SetFileInformationByHandle(victima.get(), FileDispositionInfo, &disposicio, sizeof disposicio)) {
            resultat.codi = GetLastError();
            informar(resultat);
            return;
        }
        // The deletion happens when the handle closes: once more, and taken back if the file is
        // no longer inside.
        if (!dins(ruta_final(victima.get()), arrel_final)) {
            disposicio.DeleteFile = FALSE;
            SetFileInformationByHandle(victima.get(), FileDispositionInfo, &disposicio, sizeof disposicio);
            resultat.codi = CODI_NETEJA_FORA;
            informar(resultat);
            return;
        }
        resultat.tipus = TipusFetNeteja::Esborrat;
        informar(resultat);
    }
};

}  // namespace

namespace {

// The temporary folder as the system names it now, or the system's error.
std::pair<std::wstring, DWORD> temp_del_sistema() {
    // GetTempPath2W gives SYSTEM's own folder to a service and the user's to anyone else; it is
    // newer than some Windows 10 builds.
    using FnTemp = DWORD(WINAPI*)(DWORD, LPWSTR);
    FnTemp funcio = nullptr;
    if (HMODULE kernel = GetModuleHandleW(L"kernel32.dll"); kernel != nullptr)
        funcio = reinterpret_cast<FnTemp>(reinterpret_cast<void*>(GetProcAddress(kernel, "GetTempPath2W")));
    if (funcio == nullptr) funcio = &GetTempPathW;
    std::wstring buffer(MAX_PATH + 1, L'\0');
    for (;;) {
        const DWORD n = funcio(static_cast<DWORD>(buffer.size()), buffer.data());
        if (n == 0) return {{}, GetLastError()};
        if (n < buffer.size()) {
            buffer.resize(n);
            return {buffer, 0};
        }
        buffer.assign(n + 1, L'\0');
    }
}

struct TempFixat {
    std::mutex mutex;
    std::optional<std::pair<std::wstring, DWORD>> temp;
};

TempFixat& temp_fixat() {
    static TempFixat t;
    return t;
}

}  // namespace

void fixar_temp_usuari() {
    TempFixat& t = temp_fixat();
    const std::lock_guard<std::mutex> bloqueig(t.mutex);
    if (!t.temp) t.temp = temp_del_sistema();
}

LecturaTempUsuari TempUsuari::ruta() const {
    std::pair<std::wstring, DWORD> temp;
    {
        TempFixat& t = temp_fixat();
        const std::lock_guard<std::mutex> bloqueig(t.mutex);
        temp = t.temp ? *t.temp : temp_del_sistema();
    }
    if (temp.second != 0) return {{}, win::text_error(temp.second)};
    std::wstring buffer = temp.first;
    // TMP and TEMP may hold a short 8.3 name of the profile's folder: compared in full.
    if (const DWORD n = GetLongPathNameW(buffer.c_str(), nullptr, 0); n > 0) {
        std::wstring llarga(n, L'\0');
        const DWORD m = GetLongPathNameW(buffer.c_str(), llarga.data(), n);
        if (m > 0 && m < n) buffer.assign(llarga.data(), m);
    }
    const std::string ruta = a_utf8(sense_barra_final(buffer));
    // TMP and TEMP are the user's to set: a folder they name outside the profile may be
    // anyone's, and the cleanup deletes in it, a report is written there.
    const std::string perfil = Entorn::actual().carpeta_usuari();
    if (!ruta_dins_sense_resoldre(perfil, ruta)) {
        return {{},
                "La carpeta temporal que dona Windows (" + ruta + ") no és dins del teu perfil (" + perfil +
                    "): les variables TMP o TEMP la porten a un altre lloc, i Vardel no hi escriu ni n'esborra res."};
    }
    if (auto motiu = motiu_carpeta_no_fiable(ruta)) return {{}, *motiu};
    return {ruta, {}};
}

ResultatNetejaArbre netejar_arbre(const PeticioNeteja& peticio) {
    ResultatNetejaArbre r;
    if (peticio.arrel.empty() || peticio.arrel_real.empty()) {
        r.codi_arrel = ERROR_PATH_NOT_FOUND;
        return r;
    }
    const std::wstring arrel = win::ruta_extesa(peticio.arrel);
    const Maneta h = obrir_carpeta(arrel);
    if (!h) {
        r.codi_arrel = GetLastError();
        return r;
    }
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(h.get(), FileBasicInfo, &basic, sizeof basic)) {
        r.codi_arrel = GetLastError();
        return r;
    }
    const std::wstring final = sense_barra_final(ruta_final(h.get()));
    if ((basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
        (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || final.empty() ||
        !iguals(final, sense_barra_final(a_utf16(peticio.arrel_real)))) {
        r.codi_arrel = CODI_NETEJA_ARREL_DIFERENT;
        return r;
    }
    Recorregut recorregut{peticio, final};
    // The walk goes on from the extended form, so deep folders are reached too; the facts carry
    // it without the prefix.
    r.codi_arrel = recorregut.carpeta(h.get(), arrel, 0);
    r.aturat = recorregut.aturat;
    return r;
}

}  // namespace vardel::plataforma
