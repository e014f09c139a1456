#pragma once

// Fakes of the platform facilities for tests: "this is Windows" and a process launcher
// that answers each command with a fixture. Readers' tests use the table-driven fake
// PowerShell of suport/powershell_fals.h on top of these.

#include <QFile>
#include <QString>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "plataforma/entorn.h"
#include "plataforma/processos.h"
#include "plataforma/proteccio.h"
#include "plataforma/shell.h"
#include "suport/fixtures.h"

// Readable QStrings in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace vardel::proves {

class EntornFals : public plataforma::Entorn {
public:
    bool windows = true;
    bool administrador = false;
    std::map<std::string, std::string> variables;
    std::string sistema = "C:\\Windows\\System32";
    std::string usuari = "C:\\Users\\prova";

    bool es_windows() const override { return windows; }
    bool es_administrador() const override { return administrador; }
    std::optional<std::string> variable(const std::string& nom) const override {
        const auto it = variables.find(nom);
        if (it == variables.end()) return std::nullopt;
        return it->second;
    }
    std::string carpeta_sistema() const override { return windows ? sistema : std::string(); }
    std::string carpeta_usuari() const override { return usuari; }
    // The folders the system names; one not set here is where its variable says, as on a
    // Windows whose user changed nothing (the Windows folder: the system folder's parent,
    // whatever SystemRoot says, except where no Windows is claimed).
    std::map<plataforma::CarpetaConeguda, std::string> conegudes;
    std::string carpeta_coneguda(plataforma::CarpetaConeguda carpeta) const override {
        if (const auto it = conegudes.find(carpeta); it != conegudes.end()) return it->second;
        using C = plataforma::CarpetaConeguda;
        const auto de = [&](std::initializer_list<const char*> noms) {
            for (const char* nom : noms)
                if (const auto v = variable(nom)) return *v;
            return std::string();
        };
        switch (carpeta) {
            case C::Windows: {
                if (!windows) return de({"SystemRoot"});
                const auto barra = sistema.find_last_of('\\');
                return barra == std::string::npos ? std::string() : sistema.substr(0, barra);
            }
            case C::Programes:
                return de({"ProgramFiles"});
            case C::DadesPrograma:
                return de({"ProgramData", "PROGRAMDATA"});
            case C::DadesLocals:
                return de({"LOCALAPPDATA"});
            case C::DadesItinerants:
                return de({"APPDATA"});
            case C::ProgramesX86:
                return de({"ProgramFiles(x86)"});
            case C::ProgramesComuns:
                return de({"CommonProgramFiles"});
            case C::ProgramesComunsX86:
                return de({"CommonProgramFiles(x86)"});
        }
        return {};
    }
    // Variables taken out of the environment, in order.
    std::vector<std::string> trets;
    void treure_variable(const std::string& nom) override {
        trets.push_back(nom);
        variables.erase(nom);
    }
    // Each whole environment given, in order; the last one is `variables` now.
    std::vector<std::vector<std::pair<std::string, std::string>>> substitucions;
    void substituir_entorn(const std::vector<std::pair<std::string, std::string>>& noves) override {
        substitucions.push_back(noves);
        variables.clear();
        for (const auto& [nom, valor] : noves) variables[nom] = valor;
    }
    // Under Wine: the variables named WINE... are its own.
    bool wine = false;
    std::vector<std::pair<std::string, std::string>> variables_wine() const override {
        std::vector<std::pair<std::string, std::string>> r;
        if (!wine) return r;
        for (const auto& [nom, valor] : variables)
            if (nom.rfind("WINE", 0) == 0) r.emplace_back(nom, valor);
        return r;
    }
    std::string nom_usuari_sistema = "prova";
    std::string nom_usuari() const override { return nom_usuari_sistema; }
    std::vector<std::string> arguments_propis() const override { return arguments; }
    std::vector<std::string> arguments;  // the process's own, after the program's name
    // The program's own path; unset leaves the real one.
    std::optional<std::string> executable;
    std::string executable_propi() const override {
        return executable ? *executable : plataforma::Entorn::executable_propi();
    }
    // The relaunch's path; unset, the executable's own.
    std::optional<RutaExecutable> executable_definitiu;
    RutaExecutable executable_final() const override {
        return executable_definitiu ? *executable_definitiu : RutaExecutable{executable_propi(), {}};
    }
    // Where the user's shell folders redirect a folder (elevated only, as the system says it).
    std::map<plataforma::CarpetaConeguda, std::string> redirigides;
    std::optional<std::string> carpeta_redirigida(plataforma::CarpetaConeguda carpeta) const override {
        if (const auto it = redirigides.find(carpeta); it != redirigides.end()) return it->second;
        return std::nullopt;
    }
    std::string perfil_maquina;
    std::string carpeta_perfil_maquina() const override { return perfil_maquina; }
};

// Which folders count as changeable by administrators alone: all (`protegida`) unless named in
// `no_protegides`; keeps every folder it was asked about.
class ProteccioFals : public plataforma::ProteccioCarpetes {
public:
    bool protegida = true;
    std::vector<std::string> no_protegides;
    mutable std::vector<std::string> preguntades;
    bool carpeta_protegida(const std::string& carpeta) const override {
        preguntades.push_back(carpeta);
        for (const std::string& c : no_protegides)
            if (c == carpeta) return false;
        return protegida;
    }
    bool fitxer_protegit(const std::string& fitxer) const override { return carpeta_protegida(fitxer); }
    // The administrators' folder: judged as above; made as an ordinary folder, or refused with
    // `error_creacio`.
    bool carpeta_administradors(const std::string& carpeta) const override {
        return carpeta_protegida(carpeta);
    }
    // Taken by someone else: named in `no_protegides` and present.
    bool carpeta_administradors_presa(const std::string& carpeta) const override {
        std::error_code ec;
        return !carpeta_protegida(carpeta) &&
               std::filesystem::symlink_status(carpeta, ec).type() != std::filesystem::file_type::not_found;
    }
    std::string error_creacio;
    mutable std::vector<std::string> creades;
    std::string crear_carpeta_administradors(const std::string& carpeta) const override {
        if (!error_creacio.empty()) return error_creacio;
        creades.push_back(carpeta);
        std::error_code ec;
        std::filesystem::create_directory(carpeta, ec);
        return ec ? ec.message() : std::string();
    }
};

// Answers each request with `respondre`; keeps every request it saw.
class ProcessosFals : public plataforma::Processos {
public:
    std::function<plataforma::ResultatProces(const plataforma::PeticioProces&)> respondre;

    plataforma::ResultatProces executar(const plataforma::PeticioProces& peticio) override {
        {
            std::lock_guard<std::mutex> bloqueig(mutex_);
            peticions.push_back(peticio);
        }
        if (!respondre) return {};
        return respondre(peticio);
    }

    std::vector<plataforma::PeticioProces> peticions;

private:
    std::mutex mutex_;
};

inline plataforma::ResultatProces acabat(int codi, std::string sortida, std::string errors = {}) {
    plataforma::ResultatProces r;
    r.estat = plataforma::ResultatProces::Estat::Acabat;
    r.codi = codi;
    r.sortida = std::move(sortida);
    r.errors = std::move(errors);
    return r;
}

inline plataforma::ResultatProces temps_esgotat() {
    plataforma::ResultatProces r;
    r.estat = plataforma::ResultatProces::Estat::TempsEsgotat;
    return r;
}

inline plataforma::ResultatProces no_iniciat(std::string text) {
    plataforma::ResultatProces r;
    r.estat = plataforma::ResultatProces::Estat::NoIniciat;
    r.error_inici = std::move(text);
    return r;
}

class ShellFals : public plataforma::Shell {
public:
    struct Crida {
        std::string verb, fitxer, parametres, carpeta;
    };
    std::vector<Crida> crides;
    long long codi = 42;
    bool cridat = true;
    bool predeterminat_ok = false;
    std::vector<std::string> predeterminats;

    // This process's own shell: what the copy opens or starts when it is not elevated.
    plataforma::ResultatShell executar_propi(const std::string& verb, const std::string& fitxer,
                                             const std::string& parametres,
                                             const std::string& carpeta) override {
        crides.push_back({verb, fitxer, parametres, carpeta});
        return {cridat, codi, cridat ? std::string() : std::string("sense shell")};
    }
    bool obrir_predeterminat_propi(const std::string& adreca, std::string& error) override {
        predeterminats.push_back(adreca);
        if (!predeterminat_ok) error = "refusat";
        return predeterminat_ok;
    }

    // Programs started: each with its arguments and whether the desktop's shell started it.
    struct Inici {
        std::string programa;
        std::vector<std::string> arguments;
        bool com_escriptori = false;
    };
    std::vector<Inici> inicis;
    bool inici_ok = true;
    bool escriptori_ok = true;
    bool iniciar_programa_propi(const std::string& programa, const std::vector<std::string>& arguments,
                                std::string& error) override {
        inicis.push_back({programa, arguments, false});
        if (!inici_ok) error = "no s'ha pogut iniciar";
        return inici_ok;
    }
    bool iniciar_programa_com_escriptori(const std::string& programa, const std::vector<std::string>& arguments,
                                         std::string& error) override {
        inicis.push_back({programa, arguments, true});
        if (!escriptori_ok) error = "Explorer no respon";
        return escriptori_ok;
    }
    // What the desktop's shell was asked to open or run: file and parameters. It refuses
    // everything without `escriptori_ok`, and the files in `escriptori_refusa`.
    std::vector<Crida> escriptori;
    std::vector<std::string> escriptori_refusa;
    bool executar_com_escriptori(const std::string& fitxer, const std::string& parametres,
                                 std::string& error) override {
        escriptori.push_back({"", fitxer, parametres, ""});
        const bool ok = escriptori_ok && std::find(escriptori_refusa.begin(), escriptori_refusa.end(),
                                                   fitxer) == escriptori_refusa.end();
        if (!ok) error = "Explorer no respon";
        return ok;
    }
};

}  // namespace vardel::proves
