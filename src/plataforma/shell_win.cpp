#include <windows.h>
// After windows.h:
#include <exdisp.h>
#include <objbase.h>
#include <oleauto.h>
#include <servprov.h>
#include <shellapi.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>

#include <vector>

#include "plataforma/processos.h"
#include "plataforma/shell.h"
#include "plataforma/utf16_win.h"

namespace vardel::plataforma {

namespace {

using win::a_utf16;

// Shell extensions that ShellExecuteW may hand the work to need COM on the calling thread.
class ComAlFil {
public:
    ComAlFil() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComAlFil() {
        if (SUCCEEDED(hr_)) CoUninitialize();
    }
    ComAlFil(const ComAlFil&) = delete;
    ComAlFil& operator=(const ComAlFil&) = delete;

private:
    HRESULT hr_;
};

struct Crida {
    long long codi = 0;
    DWORD error = ERROR_SUCCESS;
};

Crida shell_execute(const wchar_t* verb, const std::wstring& fitxer, const std::wstring& parametres,
                    const std::wstring& carpeta = {}) {
    const ComAlFil com;
    SetLastError(ERROR_SUCCESS);
    const HINSTANCE r =
        ShellExecuteW(nullptr, verb, fitxer.c_str(), parametres.empty() ? nullptr : parametres.c_str(),
                      carpeta.empty() ? nullptr : carpeta.c_str(), SW_SHOWNORMAL);
    return {static_cast<long long>(reinterpret_cast<INT_PTR>(r)), GetLastError()};
}

// ShellExecuteW's own small codes (SE_ERR_*) are not Win32 codes: prefer the last error it
// left, else translate the code.
std::string text_fallada(const Crida& crida) {
    if (crida.error != ERROR_SUCCESS) return win::text_error(crida.error);
    switch (crida.codi) {
        case 0:
        case SE_ERR_OOM:
            return win::text_error(ERROR_NOT_ENOUGH_MEMORY);
        case SE_ERR_FNF:
            return win::text_error(ERROR_FILE_NOT_FOUND);
        case SE_ERR_PNF:
            return win::text_error(ERROR_PATH_NOT_FOUND);
        case SE_ERR_ACCESSDENIED:
            return win::text_error(ERROR_ACCESS_DENIED);
        case ERROR_BAD_FORMAT:
            return win::text_error(ERROR_BAD_FORMAT);
        case SE_ERR_SHARE:
            return win::text_error(ERROR_SHARING_VIOLATION);
        case SE_ERR_ASSOCINCOMPLETE:
        case SE_ERR_NOASSOC:
            return win::text_error(ERROR_NO_ASSOCIATION);
        case SE_ERR_DDETIMEOUT:
        case SE_ERR_DDEFAIL:
        case SE_ERR_DDEBUSY:
            return win::text_error(ERROR_DDE_FAIL);
        case SE_ERR_DLLNOTFOUND:
            return win::text_error(ERROR_DLL_NOT_FOUND);
        default:
            return "Error Windows " + std::to_string(crida.codi);
    }
}

// A COM pointer released when it goes.
template <class T>
class Com {
public:
    Com() = default;
    ~Com() {
        if (p_ != nullptr) p_->Release();
    }
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    T** adreca() { return &p_; }
    void** buit() { return reinterpret_cast<void**>(&p_); }
    T* operator->() const { return p_; }
    T* get() const { return p_; }

private:
    T* p_ = nullptr;
};

class Bstr {
public:
    explicit Bstr(const std::wstring& text) : b_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
    ~Bstr() { SysFreeString(b_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR get() const { return b_; }

private:
    BSTR b_;
};

std::string text_hresult(const char* pas, HRESULT hr) {
    return std::string(pas) + ": " + win::text_error(static_cast<DWORD>(hr));
}

// The arguments after the program, quoted as the program's C runtime will split them.
std::wstring parametres_de(const std::vector<std::string>& arguments) {
    std::string linia;
    for (const std::string& a : arguments) {
        if (!linia.empty()) linia.push_back(' ');
        linia += citar_argument_windows(a);
    }
    return a_utf16(linia);
}

// Explorer's own ShellExecute, reached through the desktop window's view: the program it
// starts is Explorer's child, with the signed-in user's unelevated token.
std::string executar_des_de_escriptori(const std::wstring& programa, const std::wstring& parametres) {
    Com<IShellWindows> finestres;
    HRESULT hr = CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows,
                                  finestres.buit());
    if (FAILED(hr)) return text_hresult("Explorer no respon", hr);
    VARIANT lloc;
    VariantInit(&lloc);
    lloc.vt = VT_I4;
    lloc.lVal = CSIDL_DESKTOP;
    VARIANT buit;
    VariantInit(&buit);
    long hwnd = 0;
    Com<IDispatch> escriptori;
    hr = finestres->FindWindowSW(&lloc, &buit, SWC_DESKTOP, &hwnd, SWFO_NEEDDISPATCH, escriptori.adreca());
    if (hr != S_OK || escriptori.get() == nullptr) return text_hresult("No s'ha trobat l'escriptori", hr == S_OK ? E_FAIL : hr);
    Com<IServiceProvider> servei;
    hr = escriptori->QueryInterface(IID_IServiceProvider, servei.buit());
    if (FAILED(hr)) return text_hresult("L'escriptori no ofereix el navegador de carpetes", hr);
    Com<IShellBrowser> navegador;
    hr = servei->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, navegador.buit());
    if (FAILED(hr)) return text_hresult("L'escriptori no ofereix el navegador de carpetes", hr);
    Com<IShellView> vista;
    hr = navegador->QueryActiveShellView(vista.adreca());
    if (FAILED(hr)) return text_hresult("No s'ha trobat la vista de l'escriptori", hr);
    Com<IDispatch> fons;
    hr = vista->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, fons.buit());
    if (FAILED(hr)) return text_hresult("No s'ha trobat la vista de l'escriptori", hr);
    Com<IShellFolderViewDual> dual;
    hr = fons->QueryInterface(IID_IShellFolderViewDual, dual.buit());
    if (FAILED(hr)) return text_hresult("No s'ha trobat la vista de l'escriptori", hr);
    Com<IDispatch> aplicacio;
    hr = dual->get_Application(aplicacio.adreca());
    if (FAILED(hr)) return text_hresult("No s'ha trobat el shell de l'escriptori", hr);
    Com<IShellDispatch2> shell;
    hr = aplicacio->QueryInterface(IID_IShellDispatch2, shell.buit());
    if (FAILED(hr)) return text_hresult("No s'ha trobat el shell de l'escriptori", hr);

    const Bstr fitxer(programa);
    const Bstr args(parametres);
    VARIANT v_args;
    VariantInit(&v_args);
    v_args.vt = VT_BSTR;
    v_args.bstrVal = args.get();
    VARIANT v_buit;
    VariantInit(&v_buit);
    VARIANT v_mostrar;
    VariantInit(&v_mostrar);
    v_mostrar.vt = VT_I4;
    v_mostrar.lVal = SW_SHOWNORMAL;
    hr = shell->ShellExecute(fitxer.get(), v_args, v_buit, v_buit, v_mostrar);
    // S_FALSE too is a shell that opened nothing (Wine's answer when ShellExecute failed).
    if (hr == S_FALSE) return "Explorer no ho ha pogut obrir";
    if (hr != S_OK) return text_hresult("Explorer no ha pogut obrir el programa", hr);
    return {};
}

}  // namespace

bool Shell::iniciar_programa_propi(const std::string& programa, const std::vector<std::string>& arguments,
                                   std::string& error) {
    std::vector<std::string> linia{programa};
    linia.insert(linia.end(), arguments.begin(), arguments.end());
    std::wstring ordre = a_utf16(linia_ordres_windows(linia));
    const std::wstring aplicacio = a_utf16(programa);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(aplicacio.c_str(), ordre.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &si, &pi)) {
        error = win::text_error(GetLastError());
        return false;
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

bool Shell::iniciar_programa_com_escriptori(const std::string& programa,
                                            const std::vector<std::string>& arguments, std::string& error) {
    const ComAlFil com;
    error = executar_des_de_escriptori(a_utf16(programa), parametres_de(arguments));
    return error.empty();
}

bool Shell::executar_com_escriptori(const std::string& fitxer, const std::string& parametres,
                                   std::string& error) {
    const ComAlFil com;
    error = executar_des_de_escriptori(a_utf16(fitxer), a_utf16(parametres));
    return error.empty();
}

ResultatShell Shell::executar_propi(const std::string& verb, const std::string& fitxer,
                                    const std::string& parametres, const std::string& carpeta) {
    const std::wstring verb_w = a_utf16(verb);
    const Crida crida = shell_execute(verb_w.empty() ? nullptr : verb_w.c_str(), a_utf16(fitxer),
                                      a_utf16(parametres), a_utf16(carpeta));
    ResultatShell resultat;
    resultat.cridat = true;
    resultat.codi = crida.codi;
    if (crida.codi <= 32) resultat.error = text_fallada(crida);
    return resultat;
}

bool Shell::obrir_predeterminat_propi(const std::string& adreca, std::string& error) {
    const Crida crida = shell_execute(nullptr, a_utf16(adreca), {});
    if (crida.codi > 32) return true;
    error = text_fallada(crida);
    return false;
}

}  // namespace vardel::plataforma
