#include "plataforma/temporals.h"

#include <random>

#include "plataforma/elevacio.h"
#include "plataforma/temporals_intern.h"

namespace vardel::plataforma {

LecturaTempUsuari carpeta_temporals_copia() {
    if (!copia_elevada()) return TempUsuari::actual().ruta();
    LecturaTempUsuari propia = crear_temporals_copia_elevada();
    if (propia.ruta.empty() && propia.error.empty()) propia.error = "no s'ha pogut crear.";
    if (propia.ruta.empty())
        propia.error = "La carpeta temporal pròpia de Vardel com a administrador no existeix: " + propia.error;
    return propia;
}

namespace temporals {

// A name nobody can guess ahead of us, so that a link planted at it beforehand is unlikely and,
// where one is there, the creation fails rather than opens it.
std::string nom_aleatori(const std::string& prefix) {
    static constexpr char lletres[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generador{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> tria(0, sizeof lletres - 2);
    std::string nom = prefix;
    for (int i = 0; i < 16; ++i) nom.push_back(lletres[tria(generador)]);
    return nom;
}

std::string text_canviada(const std::string& ruta) {
    return "La carpeta temporal " + ruta +
           " ja no és la que Vardel ha creat (algun programa l'ha canviada per un enllaç o per una altra "
           "carpeta): no se n'ha llegit ni esborrat res.";
}

}  // namespace temporals

}  // namespace vardel::plataforma
