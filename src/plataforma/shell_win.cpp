#include <windows.h>
// After windows.h:
#include <objbase.h>
#include <shellapi.h>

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

}  // namespace

ResultatShell Shell::executar(const std::string& verb, const std::string& fitxer,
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

bool Shell::obrir_predeterminat(const std::string& adreca, std::string& error) {
    const Crida crida = shell_execute(nullptr, a_utf16(adreca), {});
    if (crida.codi > 32) return true;
    error = text_fallada(crida);
    return false;
}

}  // namespace vardel::plataforma
