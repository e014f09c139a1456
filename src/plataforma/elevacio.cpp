#include "plataforma/elevacio.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "plataforma/directoris.h"
#include "plataforma/entorn.h"
#include "plataforma/shell.h"
#include "plataforma/unitats.h"

namespace vardel::plataforma {

namespace {

// Qt's options that take the next argument as their value.
constexpr std::string_view OPCIONS_CARREGA_QT[] = {"platformpluginpath", "platform"};

bool es_opcio_carrega_qt(std::string_view arg) {
    if (arg.size() < 2 || arg[0] != '-') return false;
    arg.remove_prefix(arg[1] == '-' ? 2 : 1);
    return std::find(std::begin(OPCIONS_CARREGA_QT), std::end(OPCIONS_CARREGA_QT), arg) !=
           std::end(OPCIONS_CARREGA_QT);
}

std::string minuscules(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool mateix_nom(const std::string& a, const std::string& b) {
    return rutes_sense_majuscules() ? minuscules(a) == minuscules(b) : a == b;
}

// An absolute path as its root and the names below it, as written.
struct Parts {
    std::string arrel;
    std::vector<std::string> noms;
};

std::optional<Parts> separar(const std::string& ruta) {
    Parts p;
    std::size_t i = 0;
    if (separador_ruta() == '\\') {
        std::string_view resta(ruta);
        std::string prefix;
        if (resta.starts_with("\\\\?\\UNC\\")) {
            prefix = "\\\\?\\UNC\\";
            resta.remove_prefix(prefix.size());
        } else if (resta.starts_with("\\\\?\\")) {
            prefix = "\\\\?\\";
            resta.remove_prefix(prefix.size());
        }
        if (resta.size() >= 3 && std::isalpha(static_cast<unsigned char>(resta[0])) && resta[1] == ':' &&
            es_separador_ruta(resta[2])) {
            p.arrel = prefix + std::string(resta.substr(0, 2)) + "\\";
            i = prefix.size() + 3;
        } else if (prefix == "\\\\?\\UNC\\" ||
                   (prefix.empty() && resta.size() > 2 && es_separador_ruta(resta[0]) && es_separador_ruta(resta[1]))) {
            // \\server\share: both names belong to the root.
            std::size_t j = prefix.empty() ? 2 : prefix.size();
            for (int nom = 0; nom < 2; ++nom) {
                const std::size_t fi = ruta.find_first_of("\\/", j);
                if (fi == j) return std::nullopt;
                j = fi == std::string::npos ? ruta.size() : fi + 1;
            }
            p.arrel = ruta.substr(0, j);
            i = j;
        } else {
            return std::nullopt;
        }
    } else {
        if (ruta.empty() || ruta[0] != '/') return std::nullopt;
        p.arrel.assign(1, '/');
        i = 1;
    }
    while (i < ruta.size()) {
        std::size_t fi = i;
        while (fi < ruta.size() && !es_separador_ruta(ruta[fi])) ++fi;
        const std::string nom = ruta.substr(i, fi - i);
        if (nom == "." || nom == "..") return std::nullopt;
        if (!nom.empty()) p.noms.push_back(nom);
        i = fi + 1;
    }
    return p;
}

// How many names of `ruta` lie at or above `base`, when `ruta` is inside it.
std::optional<std::size_t> noms_de_base(const Parts& base, const Parts& ruta) {
    if (!mateix_nom(base.arrel, ruta.arrel) || base.noms.size() > ruta.noms.size()) return std::nullopt;
    for (std::size_t i = 0; i < base.noms.size(); ++i)
        if (!mateix_nom(base.noms[i], ruta.noms[i])) return std::nullopt;
    return base.noms.size();
}

std::string text_ruta_insegura(const std::string& ruta) {
    return "La ruta " + ruta + " no és una ruta completa i directa.";
}

std::string text_sense_escriptori(const std::string& motiu) {
    return "Vardel s'executa com a administrador i només obre fitxers i carpetes amb els drets del teu "
           "usuari, a través de l'escriptori de Windows, que no ha respost (" +
           motiu + "). No s'ha obert res: obre-ho tu mateix des de l'Explorador.";
}

}  // namespace

bool copia_elevada() {
    const Entorn& entorn = Entorn::actual();
    return entorn.es_windows() && entorn.es_administrador();
}

std::vector<std::string> arguments_sense_carrega_qt(const std::vector<std::string>& arguments) {
    std::vector<std::string> resta;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (es_opcio_carrega_qt(arguments[i])) {
            ++i;  // its value
            continue;
        }
        resta.push_back(arguments[i]);
    }
    return resta;
}

void treure_arguments_carrega_qt(int& argc, char** argv) {
    if (argv == nullptr || argc < 1 || !Entorn::actual().es_windows()) return;
    int desti = 1;
    for (int i = 1; i < argc; ++i) {
        if (argv[i] != nullptr && es_opcio_carrega_qt(argv[i])) {
            ++i;
            continue;
        }
        argv[desti++] = argv[i];
    }
    for (int i = desti; i < argc; ++i) argv[i] = nullptr;
    argc = desti;
}

const std::vector<std::string>& variables_carrega_qt() {
    static const std::vector<std::string> noms{"QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH", "QT_QPA_PLATFORM"};
    return noms;
}

void treure_variables_carrega_qt() {
    Entorn& entorn = Entorn::actual();
    if (!entorn.es_windows()) return;
    for (const std::string& nom : variables_carrega_qt()) entorn.treure_variable(nom);
}

std::string cami_moduls_powershell() {
    const Entorn& entorn = Entorn::actual();
    if (!entorn.es_windows()) return {};
    std::string cami;
    // Against the machine's own order (Program Files first) on purpose: Windows PowerShell
    // adds the user's Documents folder to a path equal to the machine's.
    if (const std::string sistema = entorn.carpeta_sistema(); !sistema.empty())
        cami = sistema + "\\WindowsPowerShell\\v1.0\\Modules";
    if (const std::string programes = entorn.carpeta_coneguda(CarpetaConeguda::Programes); !programes.empty()) {
        if (!cami.empty()) cami += ';';
        cami += programes + "\\WindowsPowerShell\\Modules";
    }
    return cami;
}

bool obrir_com_usuari(const std::string& adreca, std::string& error) {
    Shell& shell = Shell::actual();
    if (!copia_elevada()) return shell.obrir_predeterminat(adreca, error);
    std::string motiu;
    if (shell.executar_com_escriptori(adreca, {}, motiu)) return true;
    error = text_sense_escriptori(motiu);
    return false;
}

ResultatShell executar_com_usuari(const std::string& programa, const std::string& parametres) {
    Shell& shell = Shell::actual();
    if (!copia_elevada()) return shell.executar("open", programa, parametres);
    ResultatShell r;
    std::string motiu;
    if (shell.executar_com_escriptori(programa, parametres, motiu)) {
        r.cridat = true;
        r.codi = 33;  // ShellExecuteW's least success
    } else {
        r.error = text_sense_escriptori(motiu);
    }
    return r;
}

bool iniciar_com_usuari(const std::string& programa, const std::vector<std::string>& arguments,
                        std::string& error) {
    Shell& shell = Shell::actual();
    return copia_elevada() ? shell.iniciar_programa_com_escriptori(programa, arguments, error)
                           : shell.iniciar_programa(programa, arguments, error);
}

bool ruta_dins_sense_resoldre(const std::string& base, const std::string& ruta) {
    const auto b = separar(base);
    const auto r = separar(ruta);
    return b && r && noms_de_base(*b, *r).has_value();
}

std::optional<std::string> motiu_cami_amb_enllac(const std::string& base, const std::string& carpeta) {
    const auto b = separar(base);
    const auto c = separar(carpeta);
    if (!b) return text_ruta_insegura(base);
    if (!c) return text_ruta_insegura(carpeta);
    const auto desde = noms_de_base(*b, *c);
    if (!desde) return "La carpeta " + carpeta + " no és dins de " + base + ".";
    std::string ruta = c->arrel;
    for (std::size_t i = 0; i < c->noms.size(); ++i) {
        ruta = unir_ruta(ruta, c->noms[i]);
        if (i < *desde) continue;
        const auto info = Unitats::actual().info_fitxer(ruta);
        if (!info) break;
        if (info->es_enllac_simbolic || info->es_unio) {
            return "La carpeta " + ruta +
                   " és un enllaç, una unió o un punt de muntatge que porta a un altre lloc. Vardel no "
                   "hi escriu ni en mou res, perquè qualsevol programa del teu usuari pot fer-la apuntar "
                   "a una carpeta que només poden tocar els administradors.";
        }
    }
    return std::nullopt;
}

std::optional<CamiDesDeBase> cami_des_de_base(const std::string& carpeta) {
    const auto c = separar(carpeta);
    if (!c) return std::nullopt;
    const Entorn& entorn = Entorn::actual();
    CamiDesDeBase cami{c->arrel, {}};
    std::size_t noms_base = 0;
    for (const std::string& candidata :
         {entorn.carpeta_usuari(), entorn.carpeta_coneguda(CarpetaConeguda::DadesPrograma)}) {
        const auto b = separar(candidata);
        if (!b) continue;
        if (const auto n = noms_de_base(*b, *c); n && *n >= noms_base) {
            cami.base = candidata;
            noms_base = *n;
        }
    }
    cami.noms.assign(c->noms.begin() + static_cast<std::ptrdiff_t>(noms_base), c->noms.end());
    return cami;
}

std::optional<std::string> motiu_carpeta_amb_enllac(const std::string& carpeta) {
    const auto cami = cami_des_de_base(carpeta);
    if (!cami) return text_ruta_insegura(carpeta);
    return motiu_cami_amb_enllac(cami->base, carpeta);
}

std::optional<std::string> motiu_carpeta_no_fiable(const std::string& carpeta) {
    if (!copia_elevada()) return std::nullopt;
    return motiu_carpeta_amb_enllac(carpeta);
}

}  // namespace vardel::plataforma
