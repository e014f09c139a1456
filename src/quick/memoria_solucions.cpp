#include "quick/memoria_solucions.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <optional>

#include "comu/ajudants_windows.h"
#include "comu/fitxers.h"
#include "comu/rellotge.h"
#include "comu/ruta_bytes.h"
#include "comu/text.h"
#include "plataforma/entorn.h"
#include "plataforma/fitxers.h"

namespace vardel {

namespace {

bool hi_ha_alguna_cosa(const QString& ruta) {
    // A dangling link counts: the copy must not write through it.
    std::error_code error;
    return std::filesystem::symlink_status(std::filesystem::path(ruta.toStdU16String()), error).type() !=
           std::filesystem::file_type::not_found;
}

QString carpeta_programa() {
    const std::string exe = plataforma::Entorn::actual().executable_propi();
    if (!exe.empty()) return QFileInfo(qs_ruta(exe)).absolutePath();
    return QDir::currentPath();
}

bool mateixa_ruta(const QString& a, const QString& b) {
    const auto sensibilitat =
        plataforma::Entorn::actual().es_windows() ? Qt::CaseInsensitive : Qt::CaseSensitive;
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath())
               .compare(QDir::cleanPath(QFileInfo(b).absoluteFilePath()), sensibilitat) == 0;
}

void copiar_memoria_antiga(const QString& persistent) {
    if (hi_ha_alguna_cosa(persistent)) return;
    const QString antic =
        QDir::toNativeSeparators(QDir(carpeta_programa()).filePath(qs(NOM_FITXER_MEMORIA_SOLUCIONS)));
    if (mateixa_ruta(antic, persistent)) return;
    // Beside the program anything may stand at that name: only a regular file of a sane size.
    const plataforma::LecturaFitxer lectura =
        plataforma::Fitxers::actual().llegir_regular(u8_ruta(antic), MIDA_MAXIMA_MEMORIA_SOLUCIONS);
    if (lectura.estat != plataforma::EstatObertura::Obert || lectura.massa_gran) return;
    const QByteArray text = QString::fromUtf8(lectura.dades.data(), qsizetype(lectura.dades.size())).toUtf8();
    (void)escriure_fitxer_atomic(persistent, text);
}

// A hand-edited count may be anything: only a whole number (or its text) counts.
long long vegades_de(const ordered_json& registre) {
    if (!registre.is_object()) return 0;
    const auto it = registre.find("vegades");
    if (it == registre.end()) return 0;
    return enter_de_json(json(*it)).value_or(0);
}

QString ultima_de(const ordered_json& registre) {
    const auto it = registre.find("ultima_vegada");
    if (it == registre.end() || !it->is_string()) return {};
    return qs(it->get<std::string>()).trimmed();
}

void afegir_avis(QString* avis, const QString& text) {
    if (avis == nullptr || text.isEmpty()) return;
    if (!avis->isEmpty()) avis->append(u'\n');
    avis->append(text);
}

// The memory file's path, nothing copied.
QString ruta_memoria() {
    return QDir::toNativeSeparators(QDir(carpeta_dades_vardel()).filePath(qs(NOM_FITXER_MEMORIA_SOLUCIONS)));
}

}  // namespace

QString _fitxer_memoria_solucions_vardel() {
    const QString persistent = ruta_memoria();
    try {
        // Only in the store's turn: another copy's first save must not be replaced by the old file.
        if (const TornMagatzem torn(persistent); torn.obtingut()) copiar_memoria_antiga(persistent);
    } catch (...) {
        // The copy is a courtesy: the memory works without it.
    }
    return persistent;
}

namespace {

// `espera`: how long to wait for the store's turn (none: the usual wait). `per_canviar`: the
// read of a change, on a worker, which asks again while another program holds the file.
CarregaMemoriaSolucions carregar(std::optional<std::chrono::milliseconds> espera, bool per_canviar) {
    CarregaMemoriaSolucions c;
    QString ruta;
    try {
        ruta = ruta_memoria();
    } catch (const std::exception& e) {
        c.avis = QStringLiteral("No s'ha pogut preparar la carpeta de dades de Vardel: %1").arg(qs(e.what()));
        c.bloquejada = true;
        return c;
    }
    // A load may set the file aside: in the store's turn, as every change of it. Without the
    // turn it is still read, and changed in nothing.
    const TornMagatzem torn(ruta, espera);
    if (torn.obtingut()) _fitxer_memoria_solucions_vardel();
    const plataforma::LecturaFitxer lectura = per_canviar
                                                  ? llegir_magatzem_per_canviar(ruta, MIDA_MAXIMA_MEMORIA_SOLUCIONS)
                                                  : llegir_magatzem(ruta, MIDA_MAXIMA_MEMORIA_SOLUCIONS);
    if (lectura.estat == plataforma::EstatObertura::NoExisteix) return c;
    if (const auto motiu = motiu_magatzem_illegible(lectura)) {
        // Out of reach (no read right, held by another program): it may be whole. Left as it
        // is, and never replaced.
        c.bloquejada = true;
        c.avis = QStringLiteral(
                     "No s'ha pogut llegir la memòria de solucions (%1):\n%2\n"
                     "Vardel no la reemplaçarà mentre no es pugui llegir.")
                     .arg(*motiu, ruta);
        return c;
    }
    QString problema;
    if (lectura.estat == plataforma::EstatObertura::NoRegular) {
        // A FIFO, a device or a folder holds no memory: it goes aside like a damaged file.
        problema = QStringLiteral("no és un fitxer normal");
    } else if (lectura.massa_gran) {
        problema = QStringLiteral("és massa gran");
    } else {
        QString detall;
        std::optional<ordered_json> j = analitzar_json_ordenat(lectura.dades, &detall);
        if (!j) {
            problema = detall == text_massa_profund() ? detall : QStringLiteral("no és JSON vàlid");
        } else if (j->is_object()) {
            c.dades = std::move(*j);
            return c;
        } else {
            problema = QStringLiteral("no és un objecte JSON");
        }
    }
    if (!torn.obtingut()) {
        c.bloquejada = true;
        c.avis =
            QStringLiteral("La memòria de solucions no es pot llegir (%1) i no s'ha pogut apartar:\n%2\n%3")
                .arg(problema, ruta, *torn.refus());
        return c;
    }
    // Never overwritten by the next confirmation: it goes aside for the user to look at.
    if (const auto apartat = apartar_fitxer_malmes(ruta)) {
        c.avis = QStringLiteral(
                     "La memòria de solucions no es podia llegir (%1). S'ha apartat com a:\n%2\n"
                     "Les confirmacions noves es guarden en un fitxer nou.")
                     .arg(problema, *apartat);
    } else {
        c.bloquejada = true;
        c.avis = QStringLiteral(
                     "La memòria de solucions no es pot llegir (%1) i no s'ha pogut apartar:\n%2\n"
                     "Vardel no la reemplaçarà: les confirmacions noves no es podran guardar fins "
                     "que la moguis o li canviïs el nom.")
                     .arg(problema, ruta);
    }
    return c;
}

}  // namespace

CarregaMemoriaSolucions _carregar_memoria_solucions_vardel() {
    return carregar(std::nullopt, true);
}

bool _guardar_memoria_solucions_vardel(const ordered_json& data, QString* error) {
    try {
        const std::string text = json_fitxer(data);
        const QString ruta = ruta_memoria();
        const TornMagatzem torn(ruta);
        if (!torn.obtingut()) {
            if (error != nullptr) *error = *torn.refus();
            return false;
        }
        _fitxer_memoria_solucions_vardel();
        if (const auto fallada = escriure_magatzem(ruta, QByteArray(text.data(), qsizetype(text.size())),
                                                   MIDA_MAXIMA_MEMORIA_SOLUCIONS)) {
            if (error != nullptr) *error = *fallada;
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        if (error != nullptr) *error = qs(e.what());
        return false;
    }
}

bool _marcar_solucio_funcionada_vardel(const QString& issue_id, const QString& titol, QString* avis) {
    // The memory read, changed and saved in one turn: another copy's confirmation in between
    // would be lost.
    QString ruta;
    try {
        ruta = ruta_memoria();
    } catch (const std::exception& e) {
        afegir_avis(
            avis,
            QStringLiteral("No s'ha pogut preparar la carpeta de dades de Vardel: %1").arg(qs(e.what())));
        return false;
    }
    const TornMagatzem torn(ruta);
    if (!torn.obtingut()) {
        afegir_avis(avis, *torn.refus());
        return false;
    }
    CarregaMemoriaSolucions memoria = _carregar_memoria_solucions_vardel();
    afegir_avis(avis, memoria.avis);
    if (memoria.bloquejada) return false;
    const std::string clau = u8(issue_id);
    ordered_json registre = ordered_json::object();
    if (const auto it = memoria.dades.find(clau); it != memoria.dades.end() && it->is_object())
        registre = *it;
    const long long abans = std::clamp(vegades_de(registre), 0LL, std::numeric_limits<long long>::max() - 1);
    registre["titol"] = u8(titol.isEmpty() ? issue_id : titol);
    registre["vegades"] = abans + 1;
    registre["ultima_vegada"] = u8(Rellotge::actual().ara().toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    memoria.dades[clau] = std::move(registre);
    QString error;
    if (_guardar_memoria_solucions_vardel(memoria.dades, &error)) return true;
    afegir_avis(avis, QStringLiteral("No s'ha pogut guardar la memòria de solucions: %1").arg(error));
    return false;
}

QString _text_memoria_solucio_vardel(const QString& issue_id, QString* avis) {
    // Read at every selection: it never waits for the turn, and the file, always replaced whole,
    // reads as it is meanwhile; a file held for a moment is asked again.
    const CarregaMemoriaSolucions memoria = carregar(std::chrono::milliseconds(0), true);
    afegir_avis(avis, memoria.avis);
    // What could not be read may hold this very confirmation.
    if (memoria.bloquejada) return TEXT_MEMORIA_NO_LLEGIDA;
    const auto it = memoria.dades.find(u8(issue_id));
    const long long vegades = it == memoria.dades.end() ? 0 : vegades_de(*it);
    if (vegades <= 0) return QStringLiteral("Memòria: encara no consta que aquesta solució hagi funcionat.");
    const QString ultima = ultima_de(*it);
    if (!ultima.isEmpty())
        return QStringLiteral("Memòria: aquesta solució ja ens ha funcionat %1 vegada/es. Última: %2")
            .arg(vegades)
            .arg(ultima);
    return QStringLiteral("Memòria: aquesta solució ja ens ha funcionat %1 vegada/es.").arg(vegades);
}

}  // namespace vardel
