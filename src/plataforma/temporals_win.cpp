#include <windows.h>
// After windows.h:
#include <sddl.h>

#include <limits>
#include <mutex>

#include "plataforma/entorn.h"
#include "plataforma/maneta_win.h"
#include "plataforma/reanomenar_win.h"
#include "plataforma/temporals.h"
#include "plataforma/temporals_intern.h"
#include "plataforma/utf16_win.h"

namespace vardel::plataforma {

namespace {

using win::a_utf16;
using win::a_utf8;
using win::Maneta;

struct Identitat {
    DWORD volum = 0;
    DWORD alta = 0;
    DWORD baixa = 0;
    bool operator==(const Identitat&) const = default;
};

// A folder opened as itself, never through a reparse point at its name, and its identity.
// `retenir`: without sharing its deletion, so that nobody renames or deletes it while it is held.
Maneta obrir_carpeta(const std::wstring& ruta, Identitat& id, DWORD acces, bool retenir) {
    const DWORD compartir = FILE_SHARE_READ | FILE_SHARE_WRITE | (retenir ? 0 : FILE_SHARE_DELETE);
    Maneta h(CreateFileW(ruta.c_str(), acces | FILE_READ_ATTRIBUTES | SYNCHRONIZE, compartir, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!h || !GetFileInformationByHandle(h.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return Maneta();
    id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return h;
}

// Where the handle leads, without the extended prefix: what netejar_arbre compares with.
std::string ruta_final(HANDLE h) { return a_utf8(win::sense_prefix(win::ruta_final(h))); }

// A folder that the copy made, held open.
struct Feta {
    std::string ruta;
    std::string real;
    Identitat id;
    Maneta h;

    bool al_seu_lloc() const {
        if (!h) return false;
        Identitat ara;
        const Maneta mirada = obrir_carpeta(a_utf16(ruta), ara, 0, false);
        return mirada && ara == id;
    }

    // Made under `base` with `seguretat` (none: inherited), under a random name created, never
    // opened when it was there; empty with the reason otherwise.
    std::string crear(const std::string& base, const std::string& prefix, SECURITY_ATTRIBUTES* seguretat) {
        for (int intent = 0; intent < 100; ++intent) {
            const std::string candidata = base + "\\" + temporals::nom_aleatori(prefix);
            if (CreateDirectoryW(a_utf16(candidata).c_str(), seguretat)) {
                ruta = candidata;
                break;
            }
            if (const DWORD error = GetLastError(); error != ERROR_ALREADY_EXISTS) return win::text_error(error);
        }
        if (ruta.empty()) return "no s'ha trobat cap nom lliure.";
        h = obrir_carpeta(a_utf16(ruta), id, FILE_LIST_DIRECTORY, true);
        if (!h) return temporals::text_canviada(ruta);
        real = ruta_final(h.get());
        return {};
    }

    // Everything in it, then itself, each checked and never through a link.
    void eliminar() {
        if (!h) return;
        if (al_seu_lloc() && !real.empty()) {
            PeticioNeteja p;
            p.arrel = ruta;
            p.arrel_real = real;
            p.tall_esborrat = std::numeric_limits<double>::infinity();
            p.esborrar_carpetes = true;
            netejar_arbre(p);
        }
        h.reiniciar();
        Identitat ara;
        const Maneta esborrar = obrir_carpeta(a_utf16(ruta), ara, DELETE, false);
        if (!esborrar || !(ara == id)) return;
        FILE_DISPOSITION_INFO disposicio{};
        disposicio.DeleteFile = TRUE;
        SetFileInformationByHandle(esborrar.get(), FileDispositionInfo, &disposicio, sizeof disposicio);
    }
};

struct Propia {
    std::mutex mutex;
    bool intentada = false;
    Feta carpeta;
    LecturaTempUsuari lectura;
};

Propia& propia() {
    static Propia p;
    return p;
}

}  // namespace

LecturaTempUsuari crear_temporals_copia_elevada() {
    Propia& p = propia();
    const std::lock_guard<std::mutex> bloqueig(p.mutex);
    if (p.intentada) return p.lectura;
    p.intentada = true;
    const std::string windows = Entorn::actual().carpeta_coneguda(CarpetaConeguda::Windows);
    if (windows.empty()) {
        p.lectura.error = "Windows no diu quina és la seva carpeta.";
        return p.lectura;
    }
    const std::string base = windows + "\\Temp";
    // Administrators and SYSTEM alone, this folder and all below, nothing from the parent.
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)",
                                                              SDDL_REVISION_1, &sd, nullptr)) {
        p.lectura.error = win::text_error(GetLastError());
        return p.lectura;
    }
    SECURITY_ATTRIBUTES seguretat{sizeof seguretat, sd, FALSE};
    const std::string error = p.carpeta.crear(base, "Vardel-", &seguretat);
    LocalFree(sd);
    if (!error.empty()) {
        p.lectura.error = base + ": " + error;
        return p.lectura;
    }
    p.lectura = {p.carpeta.ruta, {}};
    return p.lectura;
}

void eliminar_temporals_copia() {
    Propia& p = propia();
    const std::lock_guard<std::mutex> bloqueig(p.mutex);
    p.carpeta.eliminar();
    p.carpeta = Feta();
    p.lectura = {{}, "ja s'ha esborrat."};
}

struct CarpetaTemporalPropia::Dades {
    Feta carpeta;
    std::string error;
};

CarpetaTemporalPropia::CarpetaTemporalPropia(const std::string& prefix) : d_(std::make_unique<Dades>()) {
    const LecturaTempUsuari base = carpeta_temporals_copia();
    if (base.ruta.empty()) {
        d_->error = base.error;
        return;
    }
    // Inside the copy's own folder it inherits that folder's DACL; inside the user's, theirs.
    d_->error = d_->carpeta.crear(base.ruta, prefix, nullptr);
}

CarpetaTemporalPropia::~CarpetaTemporalPropia() {
    d_->carpeta.eliminar();
}

bool CarpetaTemporalPropia::valida() const {
    return d_->error.empty() && d_->carpeta.h;
}

const std::string& CarpetaTemporalPropia::error() const {
    return d_->error;
}

const std::string& CarpetaTemporalPropia::ruta() const {
    return d_->carpeta.ruta;
}

LecturaFitxer CarpetaTemporalPropia::llegir(const std::string& nom, std::uint64_t limit) const {
    LecturaFitxer r;
    if (!valida() || !d_->carpeta.al_seu_lloc()) {
        r.error = temporals::text_canviada(d_->carpeta.ruta);
        return r;
    }
    if (nom.empty() || nom.find_first_of("\\/:") != std::string::npos || nom == "." || nom == "..") {
        r.error = "Nom de fitxer no vàlid.";
        return r;
    }
    const std::wstring fitxer = a_utf16(d_->carpeta.ruta + "\\" + nom);
    const Maneta h(CreateFileW(fitxer.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h) {
        const DWORD error = GetLastError();
        const DWORD atributs = GetFileAttributesW(fitxer.c_str());
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            r.estat = EstatObertura::NoExisteix;
        } else if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
            r.estat = EstatObertura::Ocupat;
        } else if (atributs != INVALID_FILE_ATTRIBUTES && (atributs & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            // A folder does not open as a file.
            r.estat = EstatObertura::NoRegular;
            return r;
        }
        r.error = win::text_error(error);
        return r;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h.get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) !=
            0 ||
        GetFileType(h.get()) != FILE_TYPE_DISK) {
        r.estat = EstatObertura::NoRegular;
        return r;
    }
    r.estat = EstatObertura::Obert;
    const std::uint64_t mida = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (mida > limit) {
        r.massa_gran = true;
        return r;
    }
    char buffer[65536];
    for (;;) {
        DWORD llegits = 0;
        if (!ReadFile(h.get(), buffer, sizeof buffer, &llegits, nullptr)) {
            r.estat = EstatObertura::Error;
            r.error = win::text_error(GetLastError());
            r.dades.clear();
            break;
        }
        if (llegits == 0) break;
        r.dades.append(buffer, llegits);
        if (r.dades.size() > limit) {
            r.massa_gran = true;
            r.dades.clear();
            break;
        }
    }
    return r;
}

}  // namespace vardel::plataforma
