#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <random>
#include <vector>

#include "plataforma/entorn.h"
#include "plataforma/maneta_win.h"
#include "plataforma/processos.h"
#include "plataforma/utf16_win.h"

namespace vardel::plataforma {

namespace {

using win::a_utf16;
using win::Maneta;
using win::text_error;

constexpr DWORD kMidaLectura = 65536;

// The inherited environment block, freed with the system's own call.
struct BlocEntorn {
    wchar_t* bloc = GetEnvironmentStringsW();
    BlocEntorn() = default;
    BlocEntorn(const BlocEntorn&) = delete;
    BlocEntorn& operator=(const BlocEntorn&) = delete;
    ~BlocEntorn() {
        if (bloc != nullptr) FreeEnvironmentStringsW(bloc);
    }
};

struct LlistaAtributs {
    std::vector<unsigned char> memoria;
    LPPROC_THREAD_ATTRIBUTE_LIST llista = nullptr;
    LlistaAtributs() = default;
    LlistaAtributs(const LlistaAtributs&) = delete;
    LlistaAtributs& operator=(const LlistaAtributs&) = delete;
    ~LlistaAtributs() {
        if (llista != nullptr) DeleteProcThreadAttributeList(llista);
    }
};

std::wstring nom_variable(const std::wstring& entrada) {
    // Hidden per-drive entries such as "=C:=C:\dir" start with "=": their name includes it.
    const auto igual = entrada.find(L'=', 1);
    return entrada.substr(0, igual);
}

bool mateix_nom(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

// The inherited environment with the extra variables replacing those of the same name
// (Windows names are case-insensitive), sorted by name the way CreateProcessW expects:
// ordinal, case-insensitive.
std::wstring bloc_entorn(const PeticioProces& peticio) {
    std::vector<std::wstring> entrades;
    {
        const BlocEntorn heretat;
        for (const wchar_t* p = heretat.bloc; p != nullptr && *p != L'\0'; p += wcslen(p) + 1) {
            entrades.emplace_back(p);
        }
    }
    for (const auto& [nom, valor] : peticio.entorn_extra) {
        const std::wstring nom_w = a_utf16(nom);
        std::erase_if(entrades, [&](const std::wstring& e) { return mateix_nom(nom_variable(e), nom_w); });
        entrades.push_back(nom_w + L"=" + a_utf16(valor));
    }
    std::stable_sort(entrades.begin(), entrades.end(), [](const std::wstring& a, const std::wstring& b) {
        const std::wstring na = nom_variable(a);
        const std::wstring nb = nom_variable(b);
        return CompareStringOrdinal(na.c_str(), static_cast<int>(na.size()), nb.c_str(),
                                    static_cast<int>(nb.size()), TRUE) == CSTR_LESS_THAN;
    });
    std::wstring bloc;
    for (const std::wstring& e : entrades) {
        bloc += e;
        bloc.push_back(L'\0');
    }
    if (bloc.empty()) bloc.push_back(L'\0');
    bloc.push_back(L'\0');
    return bloc;
}

// A name that is empty or holds "=" or NUL, or a value that holds NUL, would write other
// variables than the one asked for into the block.
bool entorn_extra_valid(const PeticioProces& peticio) {
    for (const auto& [nom, valor] : peticio.entorn_extra) {
        if (nom.empty() || nom.find_first_of(std::string_view("=\0", 2)) != std::string::npos) return false;
        if (valor.find('\0') != std::string::npos) return false;
    }
    return true;
}

// One output stream of the child: our end of an overlapped pipe, with its read in flight.
struct Lectura {
    Maneta tub;
    Maneta esdeveniment;
    OVERLAPPED ov{};
    std::vector<char> buffer = std::vector<char>(kMidaLectura);
    bool obert = true;
    bool pendent = false;
    std::string* desti = nullptr;
    std::uint64_t* descartats = nullptr;
    std::size_t cap = PeticioProces::LIMIT_SORTIDA_PER_DEFECTE;

    // What fits under the cap is kept; the rest is read and counted, never stored.
    void afegir(DWORD n) {
        const std::size_t lliure = desti->size() < cap ? cap - desti->size() : 0;
        const std::size_t pren = std::min<std::size_t>(n, lliure);
        desti->append(buffer.data(), pren);
        *descartats += n - pren;
    }

    void tancar() {
        obert = false;
        pendent = false;
    }

    // Starts one read; a read that completes at once is appended and leaves `pendent` false.
    void llegir() {
        ov = OVERLAPPED{};
        ov.hEvent = esdeveniment.get();
        DWORD n = 0;
        if (ReadFile(tub.get(), buffer.data(), kMidaLectura, &n, &ov)) {
            if (GetOverlappedResult(tub.get(), &ov, &n, FALSE)) {
                afegir(n);
            } else {
                tancar();
            }
            return;
        }
        if (GetLastError() == ERROR_IO_PENDING) {
            pendent = true;
        } else {
            tancar();  // ERROR_BROKEN_PIPE: every writer closed its end
        }
    }

    // After its event fired.
    void completar() {
        DWORD n = 0;
        if (GetOverlappedResult(tub.get(), &ov, &n, FALSE)) {
            pendent = false;
            afegir(n);
        } else if (GetLastError() != ERROR_IO_INCOMPLETE) {
            tancar();
        }
    }

    // The buffer and OVERLAPPED must outlive the read: cancel it and wait for it to end.
    ~Lectura() {
        if (pendent && tub) {
            CancelIoEx(tub.get(), &ov);
            DWORD n = 0;
            GetOverlappedResult(tub.get(), &ov, &n, TRUE);
        }
    }
};

std::wstring nom_tub_unic() {
    static std::atomic<unsigned long long> comptador{0};
    static const unsigned long long sal = [] {
        std::random_device atzar;
        return (static_cast<unsigned long long>(atzar()) << 32) ^ atzar();
    }();
    return L"\\\\.\\pipe\\vardel-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(sal) +
           L"-" + std::to_wstring(comptador.fetch_add(1));
}

// An anonymous pipe cannot be read overlapped, so each stream is a named pipe of one
// instance: our end reads overlapped and is never inheritable; the child's end is
// inheritable and writes synchronously. FILE_FLAG_FIRST_PIPE_INSTANCE and the single
// instance mean that when our own open of the client end succeeds, nobody else holds it.
DWORD crear_tub(Lectura& lectura, Maneta& extrem_fill) {
    const std::wstring nom = nom_tub_unic();
    lectura.tub.reiniciar(CreateNamedPipeW(
        nom.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, kMidaLectura,
        kMidaLectura, 0, nullptr));
    if (!lectura.tub) return GetLastError();
    SECURITY_ATTRIBUTES heretable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    extrem_fill.reiniciar(CreateFileW(nom.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, &heretable,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!extrem_fill) return GetLastError();
    lectura.esdeveniment.reiniciar(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!lectura.esdeveniment) return GetLastError();
    OVERLAPPED ov{};
    ov.hEvent = lectura.esdeveniment.get();
    if (!ConnectNamedPipe(lectura.tub.get(), &ov)) {
        const DWORD error = GetLastError();
        if (error == ERROR_PIPE_CONNECTED) return ERROR_SUCCESS;
        if (error == ERROR_IO_PENDING) {
            CancelIoEx(lectura.tub.get(), &ov);
            DWORD n = 0;
            GetOverlappedResult(lectura.tub.get(), &ov, &n, TRUE);
            return ERROR_PIPE_NOT_CONNECTED;
        }
        return error;
    }
    return ERROR_SUCCESS;
}

ResultatProces no_iniciat(std::string text) {
    ResultatProces r;
    r.error_inici = std::move(text);
    return r;
}

DWORD mil_lisegons_fins(std::chrono::steady_clock::time_point limit) {
    const auto resta =
        std::chrono::duration_cast<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now())
            .count();
    if (resta <= 0) return 0;
    return static_cast<DWORD>(std::min<long long>(resta, INFINITE - 1));
}

}  // namespace

ResultatProces Processos::executar(const PeticioProces& peticio) {
    if (peticio.args.empty() || peticio.args.front().empty())
        return no_iniciat("No s'ha indicat cap programa.");
    if (!entorn_extra_valid(peticio)) return no_iniciat("Variable d'entorn no vàlida per al procés.");

    ResultatProces resultat;
    Lectura sortida, errors;
    sortida.desti = &resultat.sortida;
    errors.desti = &resultat.errors;
    sortida.descartats = &resultat.descartats_sortida;
    errors.descartats = &resultat.descartats_errors;
    sortida.cap = errors.cap = peticio.limit_sortida;
    Maneta sortida_fill, errors_fill;
    for (auto [lectura, extrem] : {std::pair{&sortida, &sortida_fill}, std::pair{&errors, &errors_fill}}) {
        if (const DWORD error = crear_tub(*lectura, *extrem); error != ERROR_SUCCESS) {
            return no_iniciat(text_error(error));
        }
    }
    SECURITY_ATTRIBUTES heretable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const Maneta entrada_fill(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          &heretable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!entrada_fill) return no_iniciat(text_error(GetLastError()));

    // Only these three are inherited, whatever else is inheritable at that moment (such as
    // the pipe ends of a child that another thread is starting).
    HANDLE heretades[3] = {entrada_fill.get(), sortida_fill.get(), errors_fill.get()};
    LlistaAtributs atributs;
    SIZE_T mida_llista = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &mida_llista);
    atributs.memoria.resize(mida_llista);
    auto* llista = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(atributs.memoria.data());
    if (!InitializeProcThreadAttributeList(llista, 1, 0, &mida_llista))
        return no_iniciat(text_error(GetLastError()));
    atributs.llista = llista;
    if (!UpdateProcThreadAttribute(llista, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, heretades, sizeof heretades,
                                   nullptr, nullptr)) {
        return no_iniciat(text_error(GetLastError()));
    }

    STARTUPINFOEXW inici{};
    inici.StartupInfo.cb = sizeof inici;
    inici.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    inici.StartupInfo.hStdInput = entrada_fill.get();
    inici.StartupInfo.hStdOutput = sortida_fill.get();
    inici.StartupInfo.hStdError = errors_fill.get();
    inici.lpAttributeList = llista;

    Maneta feina(CreateJobObjectW(nullptr, nullptr));
    if (!feina) return no_iniciat(text_error(GetLastError()));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(feina.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        return no_iniciat(text_error(GetLastError()));
    }

    // The program by its own path (lpApplicationName), never searched for; that path
    // is taken as it is, so a name without an extension gets ".exe" here.
    const std::wstring programa = a_utf16(amb_extensio_executable(peticio.args.front()));
    std::wstring linia = a_utf16(linia_ordres_windows(peticio.args));
    std::wstring entorn = bloc_entorn(peticio);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(
            programa.c_str(), linia.data(), nullptr, nullptr, TRUE,
            CREATE_NO_WINDOW | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
            entorn.data(), nullptr, &inici.StartupInfo, &info)) {
        const DWORD error = GetLastError();
        ResultatProces r = no_iniciat(text_error(error));
        r.programa_absent = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return r;
    }
    const Maneta proces(info.hProcess);
    const Maneta fil(info.hThread);
    // In the job before it runs a single instruction, so that nothing it starts escapes.
    if (!AssignProcessToJobObject(feina.get(), proces.get())) {
        const DWORD error = GetLastError();
        TerminateProcess(proces.get(), 1);
        WaitForSingleObject(proces.get(), INFINITE);
        return no_iniciat(text_error(error));
    }
    const auto limit = std::chrono::steady_clock::now() + peticio.limit;
    if (ResumeThread(fil.get()) == static_cast<DWORD>(-1)) {
        const DWORD error = GetLastError();
        TerminateJobObject(feina.get(), 1);
        return no_iniciat(text_error(error));
    }
    // Our copies of the child's ends go now, so that its exit closes the pipes.
    sortida_fill.reiniciar();
    errors_fill.reiniciar();

    // Reads until both pipes close or the child ends (a grandchild may keep the pipes),
    // or the limit expires.
    bool temps_esgotat = false;
    for (;;) {
        for (Lectura* l : {&sortida, &errors}) {
            if (l->obert && !l->pendent) l->llegir();
        }
        if (!sortida.obert && !errors.obert) break;
        if (WaitForSingleObject(proces.get(), 0) == WAIT_OBJECT_0) break;
        if (std::chrono::steady_clock::now() >= limit) {
            temps_esgotat = true;
            break;
        }
        // A read that completed at once may have more behind it: read again first.
        if ((sortida.obert && !sortida.pendent) || (errors.obert && !errors.pendent)) continue;
        HANDLE esperes[3];
        DWORD n = 0;
        for (Lectura* l : {&sortida, &errors}) {
            if (l->pendent) esperes[n++] = l->esdeveniment.get();
        }
        esperes[n++] = proces.get();
        const DWORD espera = WaitForMultipleObjects(n, esperes, FALSE, mil_lisegons_fins(limit));
        if (espera == WAIT_TIMEOUT) continue;  // the limit check above ends the loop
        if (espera == WAIT_FAILED) {
            temps_esgotat = true;
            break;
        }
        for (Lectura* l : {&sortida, &errors}) {
            if (l->pendent && WaitForSingleObject(l->esdeveniment.get(), 0) == WAIT_OBJECT_0) l->completar();
        }
    }
    if (!temps_esgotat && WaitForSingleObject(proces.get(), mil_lisegons_fins(limit)) != WAIT_OBJECT_0) {
        temps_esgotat = true;
    }
    // A child that ended, also just as the limit expired, counts as ended.
    const bool acabat = WaitForSingleObject(proces.get(), 0) == WAIT_OBJECT_0;
    // Nothing of the tree outlives the call: the job holds every descendant, also one
    // started detached or in a new process group (breakaway is not allowed).
    TerminateJobObject(feina.get(), 1);
    if (!acabat) {
        resultat.estat = ResultatProces::Estat::TempsEsgotat;
        resultat.sortida.clear();
        resultat.errors.clear();
        resultat.descartats_sortida = resultat.descartats_errors = 0;
        return resultat;
    }
    // With the tree gone every writer has closed its end: what is still in the pipes is
    // read to the end. The bound only guards against a handle held outside the job.
    const auto fi_buidat = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while ((sortida.obert || errors.obert) && std::chrono::steady_clock::now() < fi_buidat) {
        for (Lectura* l : {&sortida, &errors}) {
            if (l->obert && !l->pendent) l->llegir();
        }
        if ((sortida.obert && !sortida.pendent) || (errors.obert && !errors.pendent)) continue;
        if (!sortida.obert && !errors.obert) break;
        HANDLE esperes[2];
        DWORD n = 0;
        for (Lectura* l : {&sortida, &errors}) {
            if (l->pendent) esperes[n++] = l->esdeveniment.get();
        }
        if (WaitForMultipleObjects(n, esperes, FALSE, mil_lisegons_fins(fi_buidat)) == WAIT_TIMEOUT) break;
        for (Lectura* l : {&sortida, &errors}) {
            if (l->pendent && WaitForSingleObject(l->esdeveniment.get(), 0) == WAIT_OBJECT_0) l->completar();
        }
    }
    DWORD codi = 0;
    GetExitCodeProcess(proces.get(), &codi);
    resultat.estat = ResultatProces::Estat::Acabat;
    resultat.codi = static_cast<int>(codi);
    return resultat;
}

}  // namespace vardel::plataforma
