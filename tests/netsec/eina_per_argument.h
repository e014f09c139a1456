#pragma once

// Console tools answered by one of their arguments ("w32tm.exe" with "/source", "cscript.exe"
// with "/dli"), ahead of the fake PowerShell's own table, for the scope of the object.

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "suport/powershell_fals.h"

namespace vardel::proves {

class EinaPerArgument {
public:
    explicit EinaPerArgument(PowerShellFals& ps) : ps_(ps), anterior_(ps.processos.respondre) {
        ps.processos.respondre = [this](const plataforma::PeticioProces& p) { return respondre_a(p); };
    }
    ~EinaPerArgument() { ps_.processos.respondre = anterior_; }
    EinaPerArgument(const EinaPerArgument&) = delete;
    EinaPerArgument& operator=(const EinaPerArgument&) = delete;

    // Giving the same tool and argument again replaces the answer.
    void respondre(const std::string& eina, const std::string& argument, plataforma::ResultatProces resposta) {
        std::lock_guard<std::mutex> bloqueig(mutex_);
        for (Entrada& e : taula_) {
            if (e.eina == eina && e.argument == argument) {
                e.resposta = std::move(resposta);
                return;
            }
        }
        taula_.push_back({eina, argument, std::move(resposta), 0});
    }
    int crides(const std::string& eina, const std::string& argument) const {
        std::lock_guard<std::mutex> bloqueig(mutex_);
        for (const Entrada& e : taula_) {
            if (e.eina == eina && e.argument == argument) return e.crides;
        }
        return 0;
    }

private:
    struct Entrada {
        std::string eina;
        std::string argument;
        plataforma::ResultatProces resposta;
        int crides = 0;
    };

    plataforma::ResultatProces respondre_a(const plataforma::PeticioProces& p) {
        {
            std::lock_guard<std::mutex> bloqueig(mutex_);
            for (Entrada& e : taula_) {
                if (p.args.empty() || PowerShellFals::es_powershell(p) ||
                    p.args.front().find(e.eina) == std::string::npos ||
                    std::find(p.args.begin() + 1, p.args.end(), e.argument) == p.args.end())
                    continue;
                ++e.crides;
                return e.resposta;
            }
        }
        return anterior_(p);
    }

    PowerShellFals& ps_;
    std::function<plataforma::ResultatProces(const plataforma::PeticioProces&)> anterior_;
    mutable std::mutex mutex_;
    std::vector<Entrada> taula_;
};

}  // namespace vardel::proves
