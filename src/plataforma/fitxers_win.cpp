#include <windows.h>

#include "plataforma/fitxers.h"
#include "plataforma/maneta_win.h"
#include "plataforma/utf16_win.h"

namespace vardel::plataforma {

namespace {

using win::Maneta;
using win::ruta_extesa;

// Removes whatever stands at the name without following it: a file or a link to one goes
// with DeleteFileW, a junction or a link to a folder with RemoveDirectoryW.
DWORD treure_nom(const std::wstring& ruta) {
    const DWORD atributs = ::GetFileAttributesW(ruta.c_str());
    if (atributs == INVALID_FILE_ATTRIBUTES) {
        const DWORD codi = ::GetLastError();
        return codi == ERROR_FILE_NOT_FOUND || codi == ERROR_PATH_NOT_FOUND ? 0 : codi;
    }
    if ((atributs & FILE_ATTRIBUTE_READONLY) != 0)
        ::SetFileAttributesW(ruta.c_str(), atributs & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    const bool ok = (atributs & FILE_ATTRIBUTE_DIRECTORY) != 0 ? ::RemoveDirectoryW(ruta.c_str())
                                                               : ::DeleteFileW(ruta.c_str());
    return ok ? 0 : ::GetLastError();
}

}  // namespace

std::string reemplacar_fitxer(const std::string& origen, const std::string& desti) {
    if (!MoveFileExW(ruta_extesa(origen).c_str(), ruta_extesa(desti).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return win::text_error(GetLastError());
    }
    return {};
}

std::string escriure_fitxer_atomic(const std::string& desti, const std::string& dades) {
    const std::wstring temporal = ruta_extesa(desti + ".tmp");
    if (const DWORD codi = treure_nom(temporal); codi != 0) return win::text_error(codi);
    // CREATE_NEW fails on any name that exists, and with the reparse-point flag a link that
    // appeared meanwhile is never followed.
    Maneta h(::CreateFileW(temporal.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h.valida()) return win::text_error(::GetLastError());
    DWORD error = 0;
    const char* p = dades.data();
    std::size_t resta = dades.size();
    while (resta > 0 && error == 0) {
        const DWORD tros = resta > 0x40000000u ? 0x40000000u : static_cast<DWORD>(resta);
        DWORD escrits = 0;
        if (!::WriteFile(h.get(), p, tros, &escrits, nullptr) || escrits == 0) {
            error = ::GetLastError();
            if (error == 0) error = ERROR_WRITE_FAULT;
        }
        p += escrits;
        resta -= escrits;
    }
    if (error == 0 && !::FlushFileBuffers(h.get())) error = ::GetLastError();
    h.reiniciar();
    if (error == 0 && !::MoveFileExW(temporal.c_str(), ruta_extesa(desti).c_str(),
                                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        error = ::GetLastError();
    if (error != 0) {
        ::DeleteFileW(temporal.c_str());
        return win::text_error(error);
    }
    return {};
}

std::uint32_t moure_sense_reemplacar(const std::string& origen, const std::string& desti, bool& existeix) {
    existeix = false;
    if (::MoveFileExW(ruta_extesa(origen).c_str(), ruta_extesa(desti).c_str(), 0)) return 0;
    const DWORD codi = ::GetLastError();
    existeix = codi == ERROR_ALREADY_EXISTS || codi == ERROR_FILE_EXISTS;
    return codi;
}

bool es_carpeta(const std::string& ruta) {
    const DWORD atributs = ::GetFileAttributesW(ruta_extesa(ruta).c_str());
    return atributs != INVALID_FILE_ATTRIBUTES && (atributs & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

struct FitxerLectura::Dades {
    Maneta h;
    std::uint64_t mida = 0;
    std::string error;
    std::uint32_t codi = 0;
};

FitxerLectura::FitxerLectura() : d_(std::make_unique<Dades>()) {}
FitxerLectura::~FitxerLectura() = default;
FitxerLectura::FitxerLectura(FitxerLectura&&) noexcept = default;
FitxerLectura& FitxerLectura::operator=(FitxerLectura&&) noexcept = default;

EstatObertura FitxerLectura::obrir(const std::string& ruta, bool compartir_escriptura) {
    d_->h.reiniciar();
    d_->error.clear();
    d_->codi = 0;
    const std::wstring nom = ruta_extesa(ruta);
    // Shared for reading only: a program writing the file right now makes this a sharing
    // violation (retried by the caller) instead of a half-written read.
    const DWORD compartir =
        compartir_escriptura ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : FILE_SHARE_READ;
    Maneta h(::CreateFileW(nom.c_str(), GENERIC_READ, compartir, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!h.valida()) {
        const DWORD codi = ::GetLastError();
        d_->codi = codi;
        d_->error = win::text_error(codi);
        if (codi == ERROR_FILE_NOT_FOUND || codi == ERROR_PATH_NOT_FOUND) return EstatObertura::NoExisteix;
        if (codi == ERROR_SHARING_VIOLATION || codi == ERROR_LOCK_VIOLATION) return EstatObertura::Ocupat;
        if (codi == ERROR_ACCESS_DENIED) {
            // A folder cannot be opened as a file at all.
            const DWORD atributs = ::GetFileAttributesW(nom.c_str());
            if (atributs != INVALID_FILE_ATTRIBUTES && (atributs & FILE_ATTRIBUTE_DIRECTORY) != 0)
                return EstatObertura::NoRegular;
        }
        return EstatObertura::Error;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(h.get()) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        d_->error = "no és un fitxer normal";
        return EstatObertura::NoRegular;
    }
    LARGE_INTEGER mida{};
    if (!::GetFileSizeEx(h.get(), &mida)) {
        d_->codi = ::GetLastError();
        d_->error = win::text_error(d_->codi);
        return EstatObertura::Error;
    }
    d_->mida = mida.QuadPart > 0 ? static_cast<std::uint64_t>(mida.QuadPart) : 0u;
    d_->h = std::move(h);
    return EstatObertura::Obert;
}

bool FitxerLectura::obert() const {
    return d_->h.valida();
}

std::uint64_t FitxerLectura::mida() const {
    return d_->mida;
}

long long FitxerLectura::llegir(char* desti, std::size_t n) {
    if (!d_->h.valida()) return -1;
    const DWORD tros = n > 0x40000000u ? 0x40000000u : static_cast<DWORD>(n);
    DWORD llegits = 0;
    if (!::ReadFile(d_->h.get(), desti, tros, &llegits, nullptr)) {
        d_->codi = ::GetLastError();
        d_->error = win::text_error(d_->codi);
        return -1;
    }
    return static_cast<long long>(llegits);
}

const std::string& FitxerLectura::error() const {
    return d_->error;
}

std::uint32_t FitxerLectura::codi() const {
    return d_->codi;
}

std::string MovimentFitxers::moure(const std::string& origen, const std::string& desti) const {
    const std::wstring o = win::ruta_extesa(origen);
    const std::wstring d = win::ruta_extesa(desti);
    // No MOVEFILE_REPLACE_EXISTING: an existing target makes the move fail.
    if (!MoveFileExW(o.c_str(), d.c_str(), MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)) {
        return win::text_error(GetLastError());
    }
    // Across volumes MoveFileExW reports success when the copy worked even if the original
    // could not be deleted; the file must not stay in both places.
    if (GetFileAttributesW(o.c_str()) != INVALID_FILE_ATTRIBUTES) {
        SetFileAttributesW(d.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (!DeleteFileW(d.c_str())) return text_fitxer_a_dos_llocs(origen, desti);
        return "El fitxer s'ha copiat, però l'original no s'ha pogut treure; s'ha desfet la còpia.";
    }
    return {};
}

}  // namespace vardel::plataforma
