#include "plataforma/fitxers.h"

namespace vardel::plataforma {

LecturaFitxer Fitxers::llegir_regular(const std::string& ruta, std::uint64_t limit) const {
    LecturaFitxer r;
    FitxerLectura f;
    r.estat = f.obrir(ruta);
    if (r.estat != EstatObertura::Obert) {
        r.error = f.error();
        return r;
    }
    if (f.mida() > limit) {
        r.massa_gran = true;
        return r;
    }
    r.dades.reserve(static_cast<std::size_t>(f.mida()));
    char bloc[64 * 1024];
    for (;;) {
        const long long n = f.llegir(bloc, sizeof bloc);
        if (n == 0) break;
        if (n < 0) {
            r.estat = EstatObertura::Error;
            r.error = f.error();
            r.dades.clear();
            return r;
        }
        // A file that grows while it is read is held to the same limit.
        if (r.dades.size() + static_cast<std::size_t>(n) > limit) {
            r.massa_gran = true;
            r.dades.clear();
            return r;
        }
        r.dades.append(bloc, static_cast<std::size_t>(n));
    }
    return r;
}

std::string text_fitxer_a_dos_llocs(const std::string& origen, const std::string& desti) {
    return "El fitxer s'ha copiat, però no s'ha pogut treure l'original ni desfer la còpia: ara és a dos "
           "llocs, a " +
           origen + " i a " + desti + ".";
}

}  // namespace vardel::plataforma
