/*
 * Works on a path through open folder handles: each folder is opened by the handle of the one
 * above, so a folder renamed or swapped on the way cannot lead the work elsewhere.
 * CamiRetingut::obrir keeps that chain in Dades, and the other methods reach the last name through
 * its deepest handle, so obrir must have succeeded first. What a name holds is told by volume
 * serial and file index, read from an open handle. A rename needs the object held, by
 * retenir_objecte beforehand or by reanomenar_objecte itself, which lets it go afterwards.
 */
#include <windows.h>

#include "plataforma/cami_retingut_win.h"
#include "plataforma/nt_relatiu_win.h"
#include "plataforma/reanomenar_win.h"
#include "plataforma/utf16_win.h"

namespace vardel::plataforma {

namespace win {

// Uses NtCreateFile because CreateFileW cannot open a name relative to a folder's handle. On
// failure `error` has the Win32 code and `estat` the NT status, which callers test for finer
// cases. `carpetes` true only leaves out NO_CARPETA: a file can still be opened, so a caller that
// needs a folder checks the attributes afterwards.
ObertRelatiu obrir_relatiu(HANDLE carpeta, const std::wstring& nom, ACCESS_MASK acces, ULONG compartir,
                           ULONG disposicio, bool carpetes, ULONG opcions) {
    using namespace nt;
    using FnCrear = LONG(NTAPI*)(PHANDLE, ACCESS_MASK, AtributsObjecte*, EstatIo*, PLARGE_INTEGER, ULONG,
                                 ULONG, ULONG, ULONG, PVOID, ULONG);
    using FnError = ULONG(NTAPI*)(LONG);
    // ntdll is loaded in every Win32 process, so no reference is taken; the lookups run once and
    // later calls reuse them.
    static const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    static const auto crear = reinterpret_cast<FnCrear>(
        reinterpret_cast<void*>(ntdll != nullptr ? ::GetProcAddress(ntdll, "NtCreateFile") : nullptr));
    static const auto a_error = reinterpret_cast<FnError>(reinterpret_cast<void*>(
        ntdll != nullptr ? ::GetProcAddress(ntdll, "RtlNtStatusToDosError") : nullptr));
    ObertRelatiu r;
    if (crear == nullptr || a_error == nullptr) {
        r.error = ERROR_PROC_NOT_FOUND;
        r.estat = -1;
        return r;
    }
    // The NT string wants a writable pointer and lengths in bytes without a terminator: "abc"
    // gives 6. `text` must outlive the call.
    std::wstring text = nom;
    NomNt nom_nt{static_cast<USHORT>(text.size() * sizeof(wchar_t)),
                 static_cast<USHORT>(text.size() * sizeof(wchar_t)), text.data()};
    AtributsObjecte atributs{sizeof(AtributsObjecte), carpeta, &nom_nt, SENSE_MAJUSCULES, nullptr, nullptr};
    EstatIo io{};
    HANDLE h = nullptr;
    // SYNCHRONIZE is added for every caller because a synchronous open requires it.
    r.estat =
        crear(&h, acces | SYNCHRONIZE, &atributs, &io, nullptr, FILE_ATTRIBUTE_NORMAL, compartir, disposicio,
              ES_SINCRON | (carpetes ? 0 : NO_CARPETA) | SENSE_SEGUIR | opcions, nullptr, 0);
    // Negative NT statuses are errors; zero and the positive ones come with a handle.
    if (r.estat >= 0) {
        r.h.reiniciar(h);
    } else {
        r.error = a_error(r.estat);
    }
    return r;
}

}  // namespace win

namespace {

using win::Maneta;

// A folder is held so: nobody may rename, replace or remove it while it is open.
constexpr ULONG SENSE_ESBORRAR = FILE_SHARE_READ | FILE_SHARE_WRITE;
// Traverse is needed to open names below, attributes to read the reparse tag. Traverse also makes
// the open count in sharing, without which SENSE_ESBORRAR would hold nobody back.
constexpr ACCESS_MASK ACCES_CARPETA = FILE_TRAVERSE | FILE_READ_ATTRIBUTES;

ErrorCami error_codi(DWORD codi) {
    ErrorCami r;
    r.codi = codi;
    r.text = win::text_error(codi);
    r.no_hi_es = codi == ERROR_FILE_NOT_FOUND || codi == ERROR_PATH_NOT_FOUND;
    return r;
}

// A reparse point that names another place (a symbolic link, junction or mount point); a
// cloud file's or a deduplicated one's leads nowhere else.
bool porta_a_un_altre_lloc(const FILE_ATTRIBUTE_TAG_INFO& etiqueta) {
    return (etiqueta.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           IsReparseTagNameSurrogate(etiqueta.ReparseTag);
}

// The volume's root of `ruta` (extended form, with its backslash) and the names below it.
bool separar(const std::string& ruta, std::wstring& arrel, std::vector<std::wstring>& noms) {
    std::wstring w = win::a_utf16(ruta);
    for (wchar_t& c : w)
        if (c == L'/') c = L'\\';
    // An extended or device prefix is dropped first so that both spellings take the same branches
    // below; \\?\UNC\srv\r becomes \\srv\r.
    if (w.rfind(L"\\\\?\\", 0) == 0 || w.rfind(L"\\\\.\\", 0) == 0) {
        w = w.substr(4);
        if (w.rfind(L"UNC\\", 0) == 0) w = L"\\\\" + w.substr(4);
    }
    std::size_t resta = 0;
    if (w.size() >= 2 && w[1] == L':' && ((w[0] >= L'A' && w[0] <= L'Z') || (w[0] >= L'a' && w[0] <= L'z'))) {
        // "C:x" depends on the drive's current folder, so it is refused; "C:" alone counts as the
        // root.
        if (w.size() > 2 && w[2] != L'\\') return false;
        arrel = L"\\\\?\\" + w.substr(0, 2) + L"\\";
        resta = 2;
    } else if (w.rfind(L"\\\\", 0) == 0) {
        const std::size_t servidor = w.find(L'\\', 2);
        if (servidor == std::wstring::npos || servidor == 2) return false;
        std::size_t recurs = w.find(L'\\', servidor + 1);
        // With nothing after the share, the share itself is the root and no names follow.
        if (recurs == std::wstring::npos) recurs = w.size();
        if (recurs == servidor + 1) return false;
        arrel = L"\\\\?\\UNC\\" + w.substr(2, recurs - 2) + L"\\";
        resta = recurs;
    } else {
        return false;
    }
    noms.clear();
    while (resta < w.size()) {
        std::size_t fi = w.find(L'\\', resta);
        if (fi == std::wstring::npos) fi = w.size();
        std::wstring nom = w.substr(resta, fi - resta);
        resta = fi + 1;
        // Doubled, leading and final separators leave empty names, which are skipped.
        if (nom.empty()) continue;
        // Each name has to lead one level down from the folder held, so "." and ".." refuse the
        // whole path.
        if (nom == L"." || nom == L"..") return false;
        noms.push_back(std::move(nom));
    }
    return true;
}

}  // namespace

// On failure `sortida` keeps the folders opened so far, and they stay held until the caller clears
// it.
std::optional<ErrorCami> obrir_carpetes_retingudes(const std::string& carpeta, bool crear,
                                                   std::vector<Maneta>& sortida) {
    using namespace win::nt;
    sortida.clear();
    std::wstring arrel;
    std::vector<std::wstring> noms;
    if (!separar(carpeta, arrel, noms)) return error_codi(ERROR_BAD_PATHNAME);
    // Only the root is opened by path. CreateFileW opens a folder only with
    // FILE_FLAG_BACKUP_SEMANTICS.
    Maneta h(::CreateFileW(arrel.c_str(), ACCES_CARPETA, SENSE_ESBORRAR, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h.valida()) return error_codi(::GetLastError());
    sortida.push_back(std::move(h));
    // Built for the error texts only; the opens below go by handle and single name.
    std::wstring fins_aqui = win::sense_prefix(arrel);
    for (const std::wstring& nom : noms) {
        if (fins_aqui.back() != L'\\') fins_aqui += L'\\';
        fins_aqui += nom;
        const HANDLE de = sortida.back().get();
        win::ObertRelatiu o =
            win::obrir_relatiu(de, nom, ACCES_CARPETA, SENSE_ESBORRAR, OBERT_SI_HI_ES, true);
        // Made here, inside the folder held, so never through a link; one made meanwhile by
        // another is opened as it is.
        if (!o.h.valida() && crear && (o.estat == NO_HI_ES || o.error == ERROR_FILE_NOT_FOUND)) {
            // CREAT_NOU fails when the name exists, which is how a folder made since the first try
            // is noticed and then opened. ES_CARPETA_OPCIO makes the new object a folder.
            o = win::obrir_relatiu(de, nom, ACCES_CARPETA, SENSE_ESBORRAR, CREAT_NOU, true, ES_CARPETA_OPCIO);
            if (!o.h.valida() && o.estat == NOM_PRES)
                o = win::obrir_relatiu(de, nom, ACCES_CARPETA, SENSE_ESBORRAR, OBERT_SI_HI_ES, true);
        }
        if (!o.h.valida()) return error_codi(o.error);
        // Asked of the open handle and not of the name, so what is judged is what stays held.
        FILE_ATTRIBUTE_TAG_INFO etiqueta{};
        if (!::GetFileInformationByHandleEx(o.h.get(), FileAttributeTagInfo, &etiqueta, sizeof etiqueta))
            return error_codi(::GetLastError());
        // Tested before the folder attribute, because a junction or a link to a folder carries
        // that attribute too and would pass as a plain folder.
        if (porta_a_un_altre_lloc(etiqueta)) {
            ErrorCami r;
            r.enllac = true;
            r.codi = ERROR_CANT_ACCESS_FILE;
            r.text = text_cami_amb_enllac(carpeta, win::a_utf8(fins_aqui));
            return r;
        }
        if ((etiqueta.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            ErrorCami r = error_codi(ERROR_DIRECTORY);
            r.text = "una part del camí és un fitxer, no una carpeta: " + win::a_utf8(fins_aqui);
            return r;
        }
        sortida.push_back(std::move(o.h));
    }
    return std::nullopt;
}

// Holds the folders above the last name but does not open that name, which may not exist. For
// C:\dades\a.txt, `carpeta` is C:\dades and `nom` is a.txt. A new Dades drops whatever was held
// before.
std::optional<ErrorCami> CamiRetingut::obrir(const std::string& ruta) {
    d_ = std::make_unique<Dades>();
    const std::size_t barra = ruta.find_last_of("\\/");
    // A path without a separator has no folder to hold, and one that ends in a separator has no
    // last name.
    if (barra == std::string::npos || barra + 1 >= ruta.size()) return error_codi(ERROR_BAD_PATHNAME);
    const std::string nom = ruta.substr(barra + 1);
    if (nom == "." || nom == "..") return error_codi(ERROR_BAD_PATHNAME);
    const std::string carpeta = ruta.substr(0, barra);
    if (auto e = obrir_carpetes_retingudes(
            carpeta.empty() || carpeta.back() == ':' ? carpeta + "\\" : carpeta, false, d_->carpetes)) {
        // Otherwise the upper folders would stay locked and h() would give one of them as if it
        // held `nom`.
        d_->carpetes.clear();
        return e;
    }
    d_->ruta = ruta;
    d_->carpeta = carpeta;
    d_->nom = nom;
    return std::nullopt;
}

namespace {

// What `h` (the last name, opened without following it) holds, when it is an object to act on.
std::optional<IdentitatObjecte> identitat_de(HANDLE h, ErrorCami& error) {
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_ATTRIBUTE_TAG_INFO etiqueta{};
    if (!::GetFileInformationByHandle(h, &info) ||
        !::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &etiqueta, sizeof etiqueta)) {
        error = error_codi(::GetLastError());
        return std::nullopt;
    }
    // Reported as `canviat`, with no system code. A folder passes this test, since its handle is
    // of disk type as well.
    if (porta_a_un_altre_lloc(etiqueta) || ::GetFileType(h) != FILE_TYPE_DISK) {
        error = {};
        error.canviat = true;
        error.enllac = porta_a_un_altre_lloc(etiqueta);
        error.text = "no és un fitxer normal";
        return std::nullopt;
    }
    // The high half is widened before the shift, as a 32-bit value cannot be shifted by 32: high 1
    // and low 5 give 0x100000005.
    return IdentitatObjecte{info.dwVolumeSerialNumber,
                            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

}  // namespace

std::optional<IdentitatObjecte> CamiRetingut::identitat(ErrorCami& error) const {
    using namespace win::nt;
    if (!retingut()) {
        error = error_codi(ERROR_INVALID_HANDLE);
        return std::nullopt;
    }
    // Shares everything and closes on return, so it hinders nobody, and the answer holds only for
    // that moment; retenir_objecte is the one that keeps the object.
    const win::ObertRelatiu o =
        win::obrir_relatiu(d_->h(), win::a_utf16(d_->nom), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OBERT_SI_HI_ES, true);
    if (!o.h.valida()) {
        error = error_codi(o.error);
        return std::nullopt;
    }
    return identitat_de(o.h.get(), error);
}

std::optional<IdentitatObjecte> CamiRetingut::retenir_objecte(ErrorCami& error) const {
    using namespace win::nt;
    // Must come first: an object still held does not share deletion, so the open below, which asks
    // for DELETE, would fail against our own handle.
    deixar_objecte();
    if (!retingut()) {
        error = error_codi(ERROR_INVALID_HANDLE);
        return std::nullopt;
    }
    // Asking for deletion is what makes the open count against others' (an open for attributes
    // alone takes no part in sharing), and what not sharing it refuses them: every rename,
    // removal or replacement of the file needs it.
    win::ObertRelatiu o = win::obrir_relatiu(d_->h(), win::a_utf16(d_->nom), DELETE | FILE_READ_ATTRIBUTES,
                                             SENSE_ESBORRAR, OBERT_SI_HI_ES, true);
    if (!o.h.valida()) {
        error = error_codi(o.error);
        return std::nullopt;
    }
    const auto id = identitat_de(o.h.get(), error);
    // Kept only when the identity was accepted; otherwise the handle closes here and nothing stays
    // held.
    if (id) d_->objecte = std::move(o.h);
    return id;
}

void CamiRetingut::deixar_objecte() const {
    if (d_) d_->objecte = win::Maneta();
}

bool CamiRetingut::objecte_retingut() const {
    return d_ && d_->objecte.valida();
}

// Looks for the file's index and not its name, so a file renamed within the folder is still found.
// No value means either that it is not there or that the listing failed.
std::optional<std::string> CamiRetingut::nom_a_la_carpeta(const IdentitatObjecte& objecte) const {
    using namespace win::nt;
    if (!retingut()) return std::nullopt;
    // The folder held, opened again by its own handle (no name) to be listed.
    const win::ObertRelatiu llista = win::obrir_relatiu(
        d_->h(), std::wstring(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OBERT_SI_HI_ES, true, ES_CARPETA_OPCIO);
    if (!llista.h.valida()) return std::nullopt;
    // 64-bit elements give the 8-byte alignment the entries need; 8192 of them make 65536 bytes.
    std::vector<std::uint64_t> memoria(8192);
    // The first call starts the listing and later ones go on from there. The end of the folder
    // arrives as a failed call, which is what ends this loop.
    for (bool primer = true;; primer = false) {
        if (!::GetFileInformationByHandleEx(llista.h.get(),
                                            primer ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo,
                                            memoria.data(), static_cast<DWORD>(memoria.size() * 8)))
            return std::nullopt;
        const auto* p = reinterpret_cast<const unsigned char*>(memoria.data());
        for (;;) {
            const auto* e = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(p);
            if (static_cast<std::uint64_t>(e->FileId.QuadPart) == objecte.fitxer &&
                (e->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                return win::a_utf8(std::wstring(e->FileName, e->FileNameLength / sizeof(wchar_t)));
            // Zero marks the last entry of this batch, not of the folder.
            if (e->NextEntryOffset == 0) break;
            p += e->NextEntryOffset;
        }
    }
}

std::optional<ErrorCami> CamiRetingut::reanomenar_objecte(const std::string& nou,
                                                          const IdentitatObjecte& comprovada,
                                                          bool& existeix) const {
    existeix = false;
    if (!objecte_retingut()) {
        ErrorCami error;
        // Held first and compared afterwards: the other way round, the file could be swapped
        // between the two steps.
        const auto ara = retenir_objecte(error);
        if (!ara) return error;
        if (*ara != comprovada) {
            deixar_objecte();
            ErrorCami r;
            r.canviat = true;
            r.text = text_objecte_canviat();
            return r;
        }
    }
    // By the handle that has held the object since its check: nothing else can be renamed.
    const DWORD codi = win::reanomenar_a_carpeta(d_->objecte.get(), d_->h(), win::a_utf16(nou), false);
    // Let go whether or not the rename worked, so another try holds and compares again.
    deixar_objecte();
    if (codi == 0) return std::nullopt;
    existeix = codi == ERROR_ALREADY_EXISTS || codi == ERROR_FILE_EXISTS;
    return error_codi(codi);
}

bool CamiRetingut::hi_ha_res() const {
    using namespace win::nt;
    if (!retingut()) return false;
    const win::ObertRelatiu o =
        win::obrir_relatiu(d_->h(), win::a_utf16(d_->nom), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OBERT_SI_HI_ES, true);
    // Only the statuses that tell of absence count as nothing there. Any other failure, such as
    // access denied, answers true, so a name that cannot be examined is not taken for free.
    return o.h.valida() || (o.estat != NO_HI_ES && o.estat != CAMI_NO_HI_ES && o.estat != ESBORRAT_PENDENT);
}

std::optional<ErrorCami> ActesFitxers::crear_carpetes(const std::string& ruta) const {
    // The handles live only for this call, so the folders are no longer held once it returns.
    std::vector<Maneta> carpetes;
    return obrir_carpetes_retingudes(ruta, true, carpetes);
}

std::optional<ErrorCami> esborrar_nom_retingut(const CamiRetingut& cami, const IdentitatObjecte& comprovada) {
    using namespace win::nt;
    const CamiRetingut::Dades& d = cami.dades();
    // The file itself by the held folder's handle, not followed: what this handle holds is what
    // is judged and what goes.
    const win::ObertRelatiu o =
        win::obrir_relatiu(d.h(), win::a_utf16(d.nom), DELETE | FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OBERT_SI_HI_ES, false);
    if (!o.h.valida()) return error_codi(o.error);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(o.h.get(), &info)) return error_codi(::GetLastError());
    const std::uint64_t numero = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    // Stricter than identitat_de: folders and every kind of reparse point are refused, even those
    // that lead nowhere else.
    if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
        ::GetFileType(o.h.get()) != FILE_TYPE_DISK || info.dwVolumeSerialNumber != comprovada.volum ||
        numero != comprovada.fitxer) {
        ErrorCami r;
        r.canviat = true;
        r.enllac = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        r.text = "El fitxer ja no és el que Vardel ha comprovat: continua al seu lloc.";
        return r;
    }
    // This only marks the file; its name goes once the handles to it are closed, ours on return.
    FILE_DISPOSITION_INFO esborrar{TRUE};
    if (!::SetFileInformationByHandle(o.h.get(), FileDispositionInfo, &esborrar, sizeof esborrar))
        return error_codi(::GetLastError());
    return std::nullopt;
}

}  // namespace vardel::plataforma
