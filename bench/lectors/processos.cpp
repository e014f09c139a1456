// The process reader as a whole process, for timing beside ps: one reading of every process
// (both passes), without the pause between the samples unless asked (a wait, not work), then
// how many processes it gave, how many with an account and how many of one name.
//   vardel_lector_processos [--pausa SEGONS] [--nom NOM]
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "comu/rellotge.h"
#include "inventory/processos_serveis.h"

namespace {

class SensePausa : public vardel::Rellotge {
public:
    void dormir(std::chrono::milliseconds) const override {}
};

}  // namespace

int main(int argc, char** argv) {
    std::optional<double> pausa;
    QString nom;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--pausa" && i + 1 < argc) {
            pausa = std::atof(argv[++i]);
        } else if (a == "--nom" && i + 1 < argc) {
            nom = QString::fromLocal8Bit(argv[++i]);
        } else {
            std::fprintf(stderr, "ús: %s [--pausa SEGONS] [--nom NOM]\n", argv[0]);
            return 2;
        }
    }
    SensePausa sense_pausa;
    std::optional<vardel::SubstitucioRellotge> substitucio;
    if (!pausa) substitucio.emplace(sense_pausa);
    const auto r = vardel::llegir_processos_vardel(pausa.value_or(0.35));
    if (r.error) {
        std::fprintf(stderr, "%s\n", r.error->toLocal8Bit().constData());
        return 1;
    }
    std::size_t amb_usuari = 0, del_nom = 0;
    for (const vardel::ProcesWindows& p : r.dades) {
        if (!p.username.isEmpty()) ++amb_usuari;
        if (!nom.isEmpty() && p.name == nom) ++del_nom;
    }
    std::printf("processos %zu\namb_usuari %zu\ndel_nom %zu\n", r.dades.size(), amb_usuari, del_nom);
    return 0;
}
