#include <windows.h>

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <vector>

#include "plataforma/cami_retingut.h"
#include "plataforma/directoris.h"
#include "plataforma/paperera.h"
#include "plataforma/utf16_win.h"

namespace vardel::plataforma {

namespace {

using win::a_utf16;

// The volume that holds `ruta`, with its final backslash ("C:\", a mount folder, a share).
std::wstring volum_de(const std::wstring& ruta) {
    std::vector<wchar_t> buffer(std::max<std::size_t>(ruta.size() + 2, MAX_PATH + 1));
    if (!GetVolumePathNameW(ruta.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()))) return {};
    return buffer.data();
}

// Watches each item of the operation: an item the shell would delete rather than recycle is
// stopped before it goes, and the end of each item says whether it reached the bin.
class SentinellaPaperera final : public IFileOperationProgressSink {
public:
    explicit SentinellaPaperera(const CamiRetingut& cami) : cami_(cami) {}
    bool aturat_sense_paperera = false;
    bool vist = false;
    bool a_la_paperera = false;
    HRESULT resultat = S_OK;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IFileOperationProgressSink)) {
            *ppv = static_cast<IFileOperationProgressSink*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Lives on the caller's stack for the whole operation.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    STDMETHODIMP PreDeleteItem(DWORD flags, IShellItem*) override {
        if ((flags & TSF_DELETE_RECYCLE_IF_POSSIBLE) == 0) {
            aturat_sense_paperera = true;
            return E_ABORT;
        }
        // The file checked has been held until now, so this item is it; the shell's own move
        // needs its deletion, which the hold refuses to everyone, the shell too.
        cami_.deixar_objecte();
        return S_OK;
    }
    STDMETHODIMP PostDeleteItem(DWORD, IShellItem*, HRESULT hr, IShellItem* nou) override {
        vist = true;
        resultat = hr;
        a_la_paperera = SUCCEEDED(hr) && nou != nullptr;
        return S_OK;
    }

    STDMETHODIMP StartOperations() override { return S_OK; }
    STDMETHODIMP FinishOperations(HRESULT) override { return S_OK; }
    STDMETHODIMP PreRenameItem(DWORD, IShellItem*, LPCWSTR) override { return S_OK; }
    STDMETHODIMP PostRenameItem(DWORD, IShellItem*, LPCWSTR, HRESULT, IShellItem*) override { return S_OK; }
    STDMETHODIMP PreMoveItem(DWORD, IShellItem*, IShellItem*, LPCWSTR) override { return S_OK; }
    STDMETHODIMP PostMoveItem(DWORD, IShellItem*, IShellItem*, LPCWSTR, HRESULT, IShellItem*) override {
        return S_OK;
    }
    STDMETHODIMP PreCopyItem(DWORD, IShellItem*, IShellItem*, LPCWSTR) override { return S_OK; }
    STDMETHODIMP PostCopyItem(DWORD, IShellItem*, IShellItem*, LPCWSTR, HRESULT, IShellItem*) override {
        return S_OK;
    }
    STDMETHODIMP PreNewItem(DWORD, IShellItem*, LPCWSTR) override { return S_OK; }
    STDMETHODIMP PostNewItem(DWORD, IShellItem*, LPCWSTR, LPCWSTR, DWORD, HRESULT, IShellItem*) override {
        return S_OK;
    }
    STDMETHODIMP UpdateProgress(UINT, UINT) override { return S_OK; }
    STDMETHODIMP ResetTimer() override { return S_OK; }
    STDMETHODIMP PauseTimer() override { return S_OK; }
    STDMETHODIMP ResumeTimer() override { return S_OK; }

private:
    const CamiRetingut& cami_;
};

template <class T>
struct Com {
    T* p = nullptr;
    ~Com() {
        if (p != nullptr) p->Release();
    }
};

ResultatPaperera fallada(HRESULT hr) {
    ResultatPaperera r;
    r.estat = EstatPaperera::Fallat;
    r.codi = static_cast<std::uint32_t>(hr);
    r.error = text_error_sistema(static_cast<std::uint32_t>(hr));
    return r;
}

// The shell's words for a file another holds without sharing its deletion.
bool es_comparticio(std::uint32_t codi) {
    return codi == static_cast<std::uint32_t>(HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION)) ||
           codi == static_cast<std::uint32_t>(0x80270027);  // COPYENGINE_E_SHARING_VIOLATION_SRC
}

// One recycle of the held path by the shell, its outcome told by the progress sink.
ResultatPaperera operacio_paperera(const CamiRetingut& cami) {
    const std::string& ruta = cami.ruta();
    ResultatPaperera r;
    Com<IFileOperation> operacio;
    HRESULT hr = CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_ALL, IID_IFileOperation,
                                  reinterpret_cast<void**>(&operacio.p));
    if (FAILED(hr)) return fallada(hr);
    hr = operacio.p->SetOperationFlags(FOF_ALLOWUNDO | FOFX_RECYCLEONDELETE | FOF_NOCONFIRMATION |
                                       FOF_NOERRORUI | FOF_SILENT | FOFX_EARLYFAILURE);
    Com<IShellItem> element;
    // Windows takes a final dot or blank off a name it parses, and "a." would send "a".
    const bool final_perdut = !ruta.empty() && (ruta.back() == '.' || ruta.back() == ' ');
    const std::wstring ampla = final_perdut ? win::ruta_extesa(ruta) : a_utf16(ruta);
    if (SUCCEEDED(hr))
        hr = SHCreateItemFromParsingName(ampla.c_str(), nullptr, IID_IShellItem,
                                         reinterpret_cast<void**>(&element.p));
    SentinellaPaperera sentinella(cami);
    if (SUCCEEDED(hr)) hr = operacio.p->DeleteItem(element.p, &sentinella);
    if (SUCCEEDED(hr)) hr = operacio.p->PerformOperations();
    BOOL avortat = FALSE;
    if (SUCCEEDED(hr)) operacio.p->GetAnyOperationsAborted(&avortat);
    if (sentinella.aturat_sense_paperera) {
        r = {EstatPaperera::SensePaperera, 0, {}};
    } else if (FAILED(hr)) {
        r = fallada(hr);
    } else if (sentinella.vist && FAILED(sentinella.resultat)) {
        r = fallada(sentinella.resultat);
    } else if (avortat || !sentinella.vist) {
        r = fallada(E_ABORT);
    } else if (!sentinella.a_la_paperera) {
        // The shell says it did not reach the bin: never reported as recycled.
        r = {EstatPaperera::Fallat, 0, "El Shell no ha deixat el fitxer a la Paperera."};
    } else {
        r = {EstatPaperera::Enviat, 0, {}};
    }
    return r;
}

}  // namespace

bool Paperera::te_paperera(const std::string& ruta) const {
    const std::wstring volum = volum_de(a_utf16(ruta));
    if (volum.empty()) return false;
    // Only a fixed local drive keeps deleted files; every other kind deletes them at once.
    return GetDriveTypeW(volum.c_str()) == DRIVE_FIXED;
}

ResultatPaperera Paperera::enviar(const CamiRetingut& cami, const IdentitatObjecte& comprovada) const {
    // The shell parses the path again, but no folder of it can be renamed, replaced or
    // removed while `cami` holds them.
    const std::string& ruta = cami.ruta();
    if (!cami.retingut()) return fallada(E_INVALIDARG);
    if (!te_paperera(ruta)) return {EstatPaperera::SensePaperera, 0, {}};
    const HRESULT inici = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // Another mode already set on this thread still lets the objects be made.
    const bool iniciat = SUCCEEDED(inici);
    if (FAILED(inici) && inici != RPC_E_CHANGED_MODE) return fallada(inici);
    ResultatPaperera r = operacio_paperera(cami);
    // A shell that opened the file for deletion before telling the item would meet the hold
    // itself: then once more, let go of first, only while the file is still the one checked.
    if (r.estat == EstatPaperera::Fallat && es_comparticio(r.codi) && cami.objecte_retingut()) {
        cami.deixar_objecte();
        ErrorCami error;
        const auto ara = cami.identitat(error);
        if (ara && *ara == comprovada) r = operacio_paperera(cami);
    }
    if (iniciat) CoUninitialize();
    return r;
}

}  // namespace vardel::plataforma
