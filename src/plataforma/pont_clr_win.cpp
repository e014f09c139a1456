// The .NET Framework 4 runtime hosted in-process through mscoree.dll. The few COM
// interfaces called are declared here from the hosting API's documentation: IUnknown's
// three methods first, then each interface's methods in their documented order (only
// the order matters to the vtable; the unused ones take plain pointers).
#include <windows.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "plataforma/pont_clr.h"
#include "plataforma/utf16_win.h"

namespace vardel::plataforma {

namespace {

constexpr GUID CLSID_CLRMetaHost_ = {
    0x9280188d, 0x0e8e, 0x4867, {0xb3, 0x0c, 0x7f, 0xa8, 0x38, 0x84, 0xe8, 0xde}};
constexpr GUID IID_ICLRMetaHost_ = {
    0xd332db9e, 0xb9b3, 0x4125, {0x82, 0x07, 0xa1, 0x48, 0x84, 0xf5, 0x32, 0x16}};
constexpr GUID IID_ICLRRuntimeInfo_ = {
    0xbd39d1d2, 0xba2f, 0x486a, {0x89, 0xb0, 0xb4, 0xb0, 0xcb, 0x46, 0x68, 0x91}};
constexpr GUID CLSID_CLRRuntimeHost_ = {
    0x90f1a06e, 0x7712, 0x4762, {0x86, 0xb5, 0x7a, 0x5e, 0xba, 0x6b, 0xdb, 0x02}};
constexpr GUID IID_ICLRRuntimeHost_ = {
    0x90f1a06c, 0x7712, 0x4762, {0x86, 0xb5, 0x7a, 0x5e, 0xba, 0x6b, 0xdb, 0x02}};

struct Desconegut {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(const GUID& riid, void** objecte) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;
};

struct ICLRMetaHost_ : Desconegut {
    virtual HRESULT STDMETHODCALLTYPE GetRuntime(LPCWSTR versio, const GUID& riid, void** runtime) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVersionFromFile(LPCWSTR, LPWSTR, DWORD*) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumerateInstalledRuntimes(void**) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumerateLoadedRuntimes(HANDLE, void**) = 0;
    virtual HRESULT STDMETHODCALLTYPE RequestRuntimeLoadedNotification(void*) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryLegacyV2RuntimeBinding(const GUID&, void**) = 0;
    virtual HRESULT STDMETHODCALLTYPE ExitProcess(INT32) = 0;
};

struct ICLRRuntimeInfo_ : Desconegut {
    virtual HRESULT STDMETHODCALLTYPE GetVersionString(LPWSTR, DWORD*) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRuntimeDirectory(LPWSTR, DWORD*) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsLoaded(HANDLE, BOOL*) = 0;
    virtual HRESULT STDMETHODCALLTYPE LoadErrorString(UINT, LPWSTR, DWORD*, LONG) = 0;
    virtual HRESULT STDMETHODCALLTYPE LoadLibrary_(LPCWSTR, HMODULE*) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetProcAddress_(LPCSTR, void**) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInterface(const GUID& rclsid, const GUID& riid,
                                                   void** interficie) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsLoadable(BOOL*) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDefaultStartupFlags(DWORD, LPCWSTR) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDefaultStartupFlags(DWORD*, LPWSTR, DWORD*) = 0;
    virtual HRESULT STDMETHODCALLTYPE BindAsLegacyV2Runtime() = 0;
    virtual HRESULT STDMETHODCALLTYPE IsStarted(BOOL*, DWORD*) = 0;
};

struct ICLRRuntimeHost_ : Desconegut {
    virtual HRESULT STDMETHODCALLTYPE Start() = 0;
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetHostControl(void*) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCLRControl(void**) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnloadAppDomain(DWORD, BOOL) = 0;
    virtual HRESULT STDMETHODCALLTYPE ExecuteInAppDomain(DWORD, void*, void*) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentAppDomainId(DWORD*) = 0;
    virtual HRESULT STDMETHODCALLTYPE ExecuteApplication(LPCWSTR, DWORD, LPCWSTR*, DWORD, LPCWSTR*, int*) = 0;
    virtual HRESULT STDMETHODCALLTYPE ExecuteInDefaultAppDomain(LPCWSTR assemblatge, LPCWSTR tipus,
                                                                LPCWSTR metode, LPCWSTR argument,
                                                                DWORD* retorn) = 0;
};

using CrearInstancia = HRESULT(STDAPICALLTYPE*)(const GUID& clsid, const GUID& riid, void** interficie);

// Owns one reference to a COM interface.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& altre) noexcept : p_(altre.p_) { altre.p_ = nullptr; }
    ~ComPtr() {
        if (p_ != nullptr) p_->Release();
    }
    T* operator->() const { return p_; }
    T* get() const { return p_; }
    void** sortida() { return reinterpret_cast<void**>(&p_); }

private:
    T* p_ = nullptr;
};

std::string hex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

// The started runtime host, kept for the life of the process: the runtime cannot be
// started twice in one process, and stopping it at exit under live threads is unsafe, so
// it is never released.
std::mutex& bloqueig() {
    static auto* m = new std::mutex;
    return *m;
}
ComPtr<ICLRRuntimeHost_>* amfitrio = nullptr;

// Starts the runtime unless it is started; the reason on failure. Under the lock.
std::string iniciar_runtime() {
    if (amfitrio != nullptr) return {};
    // Only the system's own mscoree.dll, never one from the program's or the current folder.
    const HMODULE mscoree = LoadLibraryExW(L"mscoree.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (mscoree == nullptr) return "no es pot carregar mscoree.dll: cal el .NET Framework 4";
    const auto crear = reinterpret_cast<CrearInstancia>(
        reinterpret_cast<void*>(GetProcAddress(mscoree, "CLRCreateInstance")));
    if (crear == nullptr) return "mscoree.dll sense CLRCreateInstance: cal el .NET Framework 4";
    ComPtr<ICLRMetaHost_> metahost;
    HRESULT hr = crear(CLSID_CLRMetaHost_, IID_ICLRMetaHost_, metahost.sortida());
    if (FAILED(hr) || metahost.get() == nullptr) return "CLRCreateInstance ha fallat (" + hex(hr) + ")";
    ComPtr<ICLRRuntimeInfo_> runtime;
    hr = metahost->GetRuntime(L"v4.0.30319", IID_ICLRRuntimeInfo_, runtime.sortida());
    if (FAILED(hr) || runtime.get() == nullptr) return "el .NET Framework 4 no hi és (" + hex(hr) + ")";
    auto host = std::make_unique<ComPtr<ICLRRuntimeHost_>>();
    hr = runtime->GetInterface(CLSID_CLRRuntimeHost_, IID_ICLRRuntimeHost_, host->sortida());
    if (FAILED(hr) || host->get() == nullptr) return "no s'obté l'amfitrió de .NET (" + hex(hr) + ")";
    hr = (*host)->Start();  // S_FALSE: already started in this process, which serves as well
    if (FAILED(hr)) return "no s'ha pogut iniciar .NET (" + hex(hr) + ")";
    amfitrio = host.release();
    return {};
}

}  // namespace

RespostaPont executar_pont_clr(const std::string& shim, std::string_view ordre, std::string_view ruta) {
    try {
        std::lock_guard guard(bloqueig());
        // Only an opening starts the runtime: closing at exit never loads it for nothing.
        if (amfitrio == nullptr && ordre != "obrir") return {false, "biblioteca no oberta"};
        if (std::string error = iniciar_runtime(); !error.empty()) return {false, error};
        std::vector<char16_t> buffer(CAPACITAT_RESPOSTA_PONT, u'\0');
        const std::u16string argument = ordre_pont(ordre, buffer.data(), buffer.size(), ruta);
        const std::wstring assemblatge = win::a_utf16(shim);
        DWORD codi = 0;
        const HRESULT hr =
            (*amfitrio)->ExecuteInDefaultAppDomain(assemblatge.c_str(), L"Vardel.MonitorShim", L"Ordre",
                                                   reinterpret_cast<LPCWSTR>(argument.c_str()), &codi);
        if (FAILED(hr)) return {false, "el pont VardelMonitorShim.dll ha fallat (" + hex(hr) + ")"};
        return llegir_resposta_pont(codi, buffer.data(), buffer.size());
    } catch (...) {
        return {false, "error inesperat del pont amb .NET"};
    }
}

}  // namespace vardel::plataforma
