// Takes the environment an elevated copy runs with, then prints it three ways, one entry per
// line as UTF-8: "w32 " its own block, "crt " the C runtime's copy (what Qt reads), and
// "fill " the block of the child given as its argument (imprimeix_entorn). Last, "temp " the
// folder made for its temporaries, "sddl " its DACL and "moure " whether it could be renamed
// while held; it puts a file and a folder in it and removes it before it ends. Also what the
// system still tells the narrowed copy: "aleatori 1" when its cryptographic provider gives
// random bytes (the way the password's salt is drawn), "usuari " its account's name.
#include <windows.h>
// After windows.h:
#include <aclapi.h>
#include <sddl.h>
#include <wincrypt.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <sstream>
#include <string>

#include "plataforma/elevacio.h"
#include "plataforma/processos.h"
#include "plataforma/temporals.h"
#include "plataforma/utf16_win.h"

using vardel::plataforma::win::a_utf8;

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    vardel::plataforma::aplicar_entorn_copia_elevada();
    wchar_t* bloc = GetEnvironmentStringsW();
    for (const wchar_t* p = bloc; p != nullptr && *p != L'\0'; p += std::wcslen(p) + 1)
        std::printf("w32 %s\n", a_utf8(p).c_str());
    FreeEnvironmentStringsW(bloc);
    HCRYPTPROV proveidor = 0;
    unsigned char bytes[16] = {};
    const bool aleatori = CryptAcquireContextW(&proveidor, nullptr, nullptr, PROV_RSA_FULL,
                                               CRYPT_VERIFYCONTEXT | CRYPT_SILENT) &&
                          CryptGenRandom(proveidor, sizeof bytes, bytes);
    if (proveidor != 0) CryptReleaseContext(proveidor, 0);
    std::printf("aleatori %d %lu\n", aleatori ? 1 : 0, aleatori ? 0ul : static_cast<unsigned long>(GetLastError()));
    wchar_t usuari[257] = {};
    DWORD mida = 257;
    std::printf("usuari %s\n", GetUserNameW(usuari, &mida) ? a_utf8(usuari).c_str() : "");
    for (wchar_t** e = _wenviron; e != nullptr && *e != nullptr; ++e) std::printf("crt %s\n", a_utf8(*e).c_str());
    vardel::plataforma::PeticioProces peticio;
    peticio.args = {a_utf8(argv[1])};
    const vardel::plataforma::ResultatProces r = vardel::plataforma::Processos::actual().executar(peticio);
    if (r.estat != vardel::plataforma::ResultatProces::Estat::Acabat) return 3;
    std::istringstream linies(r.sortida);
    for (std::string linia; std::getline(linies, linia);) {
        if (!linia.empty() && linia.back() == '\r') linia.pop_back();
        std::printf("fill %s\n", linia.c_str());
    }
    std::printf("temp %s\n", vardel::plataforma::carpeta_temporals_copia().ruta.c_str());
    const std::string propia = vardel::plataforma::crear_temporals_copia_elevada().ruta;
    std::printf("propia %s\n", propia.c_str());
    const std::wstring propia16 = vardel::plataforma::win::a_utf16(propia);
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetNamedSecurityInfoW(propia16.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                              nullptr, &sd) == ERROR_SUCCESS) {
        wchar_t* text = nullptr;
        if (ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                                 &text, nullptr)) {
            std::printf("sddl %s\n", a_utf8(text).c_str());
            LocalFree(text);
        }
        LocalFree(sd);
    }
    const BOOL mogut = MoveFileExW(propia16.c_str(), (propia16 + L"-apartada").c_str(), 0);
    std::printf("moure %d %lu\n", mogut ? 1 : 0, mogut ? 0ul : static_cast<unsigned long>(GetLastError()));
    CreateDirectoryW((propia16 + L"\\sub").c_str(), nullptr);
    for (const wchar_t* nom : {L"\\g.txt", L"\\sub\\f.txt"}) {
        HANDLE h = CreateFileW((propia16 + nom).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    std::fflush(stdout);
    vardel::plataforma::eliminar_temporals_copia();
    return 0;
}
