#pragma once

// The fake Windows of every reader's test: "this is Windows", and a process launcher where
// PowerShell answers each script by a marker (a substring of the script: a cmdlet name, or
// the reader's whole script constant) and console tools answer by name, each from a table
// of fixtures shaped exactly as Windows prints them.
//
//     TEST(Impressores, UnaSolaImpressoraEsUnaLlistaDUna) {
//         proves::PowerShellFals ps;
//         ps.respondre_fixture(u8(SCRIPT_IMPRESSORES), u"inventory/impressora_sola.json");
//         const auto r = llegir_impressores_windows();
//         ASSERT_FALSE(r.error);
//         EXPECT_EQ(r.dades.size(), 1u);
//         EXPECT_EQ(ps.crides("Win32_Printer"), 1);
//     }

#include <gtest/gtest.h>

#include <QString>
#include <QStringView>
#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "plataforma/entorn.h"
#include "plataforma/processos.h"
#include "suport/falsos.h"
#include "suport/fixtures.h"

namespace vardel::proves {

// Installs itself (with an EntornFals claiming Windows) for its own scope.
class PowerShellFals {
public:
    EntornFals entorn;
    ProcessosFals processos;
    // What a request that matches nothing gets.
    plataforma::ResultatProces sense_resposta = acabat(1, "", "cap resposta per a aquesta ordre");
    // When set, every PowerShell answer's standard output passes through it: the same answers
    // with PowerShell's warning lines around them.
    std::function<std::string(const std::string&)> transformar_sortida;

    PowerShellFals() {
        processos.respondre = [this](const plataforma::PeticioProces& p) { return respondre_a(p); };
    }
    PowerShellFals(const PowerShellFals&) = delete;
    PowerShellFals& operator=(const PowerShellFals&) = delete;

    // A script that contains `marca` gets `respostes` in turn, the last one from then on.
    // The first marker given that a script contains answers it; giving a marker again
    // replaces its answers.
    void respondre(std::string marca, std::vector<plataforma::ResultatProces> respostes) {
        afegir(Entrada{Tipus::Script, std::move(marca), std::move(respostes)});
    }
    void respondre(std::string marca, plataforma::ResultatProces resposta) {
        respondre(std::move(marca), std::vector<plataforma::ResultatProces>{std::move(resposta)});
    }
    // Code 0 with the fixture's bytes on standard output.
    void respondre_fixture(std::string marca, QStringView ruta) {
        respondre(std::move(marca), acabat(0, fixture(ruta)));
    }

    // A console tool whose program path contains `eina` ("w32tm.exe"), as `respondre`.
    void respondre_eina(std::string eina, std::vector<plataforma::ResultatProces> respostes) {
        afegir(Entrada{Tipus::Eina, std::move(eina), std::move(respostes)});
    }
    void respondre_eina(std::string eina, plataforma::ResultatProces resposta) {
        respondre_eina(std::move(eina), std::vector<plataforma::ResultatProces>{std::move(resposta)});
    }

    // The scripts PowerShell was given, in order (each as the runner passed it, prologue included).
    std::vector<std::string> scripts() const {
        std::vector<std::string> resultat;
        for (const plataforma::PeticioProces& p : processos.peticions) {
            if (es_powershell(p)) resultat.push_back(p.args.back());
        }
        return resultat;
    }
    // How many requests `marca` matched (a script marker or a tool name).
    int crides(std::string_view marca) const {
        int n = 0;
        for (const plataforma::PeticioProces& p : processos.peticions) {
            if (conte(p, marca, es_powershell(p) ? Tipus::Script : Tipus::Eina)) ++n;
        }
        return n;
    }

    static bool es_powershell(const plataforma::PeticioProces& p) {
        return p.args.size() > 1 && p.args.front().find("powershell.exe") != std::string::npos;
    }

private:
    enum class Tipus { Script, Eina };
    struct Entrada {
        Tipus tipus;
        std::string marca;
        std::vector<plataforma::ResultatProces> respostes;
        std::size_t servides = 0;
    };

    static bool conte(const plataforma::PeticioProces& p, std::string_view marca, Tipus tipus) {
        if (p.args.empty()) return false;
        if (tipus == Tipus::Script) return es_powershell(p) && p.args.back().find(marca) != std::string::npos;
        return !es_powershell(p) && p.args.front().find(marca) != std::string::npos;
    }

    void afegir(Entrada entrada) {
        std::lock_guard<std::mutex> bloqueig(mutex_);
        for (Entrada& e : taula_) {
            if (e.tipus == entrada.tipus && e.marca == entrada.marca) {
                e = std::move(entrada);
                return;
            }
        }
        taula_.push_back(std::move(entrada));
    }

    plataforma::ResultatProces respondre_a(const plataforma::PeticioProces& p) {
        plataforma::ResultatProces r = buscar(p);
        if (transformar_sortida && es_powershell(p)) r.sortida = transformar_sortida(r.sortida);
        return r;
    }

    plataforma::ResultatProces buscar(const plataforma::PeticioProces& p) {
        std::lock_guard<std::mutex> bloqueig(mutex_);
        for (Entrada& e : taula_) {
            if (!conte(p, e.marca, e.tipus) || e.respostes.empty()) continue;
            const std::size_t i = std::min(e.servides++, e.respostes.size() - 1);
            return e.respostes[i];
        }
        return sense_resposta;
    }

    std::mutex mutex_;
    std::vector<Entrada> taula_;
    plataforma::Substitucio<plataforma::Entorn> s1_{entorn};
    plataforma::Substitucio<plataforma::Processos> s2_{processos};
};

}  // namespace vardel::proves
