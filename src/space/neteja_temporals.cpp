#include "space/neteja_temporals.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <exception>
#include <map>
#include <stdexcept>
#include <tuple>

#include "comu/ajudants_windows.h"
#include "comu/fitxers.h"
#include "comu/format.h"
#include "comu/rellotge.h"
#include "comu/text.h"
#include "plataforma/directoris.h"
#include "plataforma/esborrat_segur.h"
#include "plataforma/unitats.h"
#include "space/seguretat_rutes.h"

namespace vardel {

const QStringList TEMP_NETEJA_AUTORITZATS{QStringLiteral("TEMP usuari"), QStringLiteral("WER arxivat"),
                                          QStringLiteral("TEMP Windows"), QStringLiteral("D3D Shader Cache")};
const QStringList TEMP_NETEJA_PRESELECCIONATS{QStringLiteral("TEMP usuari"), QStringLiteral("TEMP Windows"),
                                              QStringLiteral("D3D Shader Cache")};
const std::vector<std::pair<QString, QString>> TEMP_NETEJA_PROTEGITS{
    {QStringLiteral("CrashDumps"), QStringLiteral("Pot ser útil per diagnosticar bloquejos de programes.")},
    {QStringLiteral("WER en cua"),
     QStringLiteral("Pot contenir informes encara pendents d'enviar o processar.")},
    {QStringLiteral("Minidumps Windows"),
     QStringLiteral("Pot ser útil per diagnosticar pantalles blaves o errors greus.")},
};

namespace {

constexpr std::size_t TOP_CANDIDATS = 12;
constexpr qsizetype MAX_ERRORS = 100;

using plataforma::FetNeteja;
using plataforma::TipusFetNeteja;

double ara_segons() {
    return static_cast<double>(Rellotge::actual().ara().toMSecsSinceEpoch()) / 1000.0;
}

double tall(int dies) {
    return ara_segons() - static_cast<double>(dies) * 86400.0;
}

std::optional<QString> motiu_protegit(const QString& nom) {
    for (const auto& [n, motiu] : TEMP_NETEJA_PROTEGITS) {
        if (n == nom) return motiu;
    }
    return std::nullopt;
}

// What the last component of each cleanable location is called.
QStringList noms_esperats(const QString& nom) {
    if (nom == QLatin1StringView("TEMP usuari")) {
        // Off Windows the system's own temporary folder is "tmp".
        if (plataforma::separador_ruta() == '/') return {QStringLiteral("Temp"), QStringLiteral("tmp")};
        return {QStringLiteral("Temp")};
    }
    if (nom == QLatin1StringView("TEMP Windows")) return {QStringLiteral("Temp")};
    if (nom == QLatin1StringView("WER arxivat")) return {QStringLiteral("ReportArchive")};
    if (nom == QLatin1StringView("D3D Shader Cache")) return {QStringLiteral("D3DSCache")};
    return {};
}

// The last component of a normalised path.
QString ultim_component(QString ruta) {
    const QChar sep(static_cast<char16_t>(plataforma::separador_ruta()));
    while (ruta.size() > 1 && ruta.endsWith(sep)) ruta.chop(1);
    return ruta.mid(ruta.lastIndexOf(sep) + 1);
}

QString camp_error(const FetNeteja& f) {
    return QStringLiteral("%1: %2").arg(qs(f.ruta), _text_error_temporal(f.codi));
}

QString error_arrel(std::uint32_t codi) {
    return _motiu_lectura_temporal(QStringLiteral("No s'ha pogut llegir la carpeta"), codi);
}

QString error_llistat(const FetNeteja& f) {
    return QStringLiteral("%1: %2").arg(
        qs(f.ruta), _motiu_lectura_temporal(QStringLiteral("no s'ha pogut llistar la carpeta"), f.codi));
}

QString error_fets(const FetNeteja& f) {
    return QStringLiteral("%1: %2").arg(
        qs(f.ruta),
        _motiu_lectura_temporal(QStringLiteral("no s'han pogut llegir les dades de l'element"), f.codi));
}

// The text of the exception being handled. Call only inside a catch block.
QString text_excepcio() {
    try {
        throw;
    } catch (const std::exception& e) {
        return qs(e.what());
    } catch (...) {
        return QStringLiteral("Error desconegut");
    }
}

bool major(const FitxerTemporal& a, const FitxerTemporal& b) {
    return std::tie(a.size, a.mtime, a.path) > std::tie(b.size, b.mtime, b.path);
}

QString salt_linia() {
    return plataforma::separador_ruta() == '\\' ? QStringLiteral("\r\n") : QStringLiteral("\n");
}

QString delta_text(long long delta) {
    return (delta >= 0 ? QStringLiteral("+") : QStringLiteral("-")) +
           bytes_humans(static_cast<double>(delta >= 0 ? delta : -delta));
}

}  // namespace

bool _dins_arrel_temporal(const QString& root, const QString& path) {
    try {
        return space::_ruta_dins_vardel(space::_ruta_normalitzada_vardel(path),
                                        space::_ruta_normalitzada_vardel(root));
    } catch (...) {
        return false;
    }
}

namespace {

// The authorisation; once granted, `resolta` gets the root as resolved now, which the walk's
// handle must match, and which must still be the place that was judged. `inabastable` is set
// when the refusal is that the folder could not be read, `absent` when it is not there.
std::pair<bool, QString> autoritzar(const QString& name, const QString& path, std::string* resolta,
                                    bool* inabastable = nullptr, bool* absent = nullptr) {
    const auto no_existeix = [absent]() -> std::pair<bool, QString> {
        if (absent != nullptr) *absent = true;
        return {false, QStringLiteral("La carpeta no existeix.")};
    };
    if (!TEMP_NETEJA_AUTORITZATS.contains(name))
        return {false, QStringLiteral("Ubicació no autoritzada per a neteja.")};
    const std::map<QString, QString> mapa = _mapa_llocs_temporals_vardel();
    const auto it = mapa.find(name);
    if (it == mapa.end()) return {false, QStringLiteral("Vardel no reconeix aquesta ubicació temporal.")};
    const QString donada = space::_ruta_normalitzada_vardel(path);
    const QString calculada = space::_ruta_normalitzada_vardel(it->second);
    if (donada.isEmpty() || calculada.isEmpty() || donada != calculada)
        return {false, QStringLiteral("La ruta no coincideix amb la ubicació autoritzada per Vardel.")};
    const auto info = plataforma::Unitats::actual().info_fitxer(u8(path));
    if (!info) {
        if (QString motiu = _motiu_carpeta_inabastable(path); !motiu.isEmpty()) {
            if (inabastable != nullptr) *inabastable = true;
            return {false, motiu};
        }
        return no_existeix();
    }
    if (!(info->es_carpeta || info->es_enllac)) return no_existeix();
    if (space::_es_reparse_o_link_vardel(path))
        return {false,
                QStringLiteral("La carpeta arrel és un enllaç/reparse point i Vardel no la netejarà.")};
    if (!info->es_carpeta) return no_existeix();
    // An environment that names a whole drive, the profile or a folder of the user's as a
    // temporary folder never gets it cleaned.
    if (const QString ampla = space::_ruta_massa_amplia_vardel(path); !ampla.isEmpty())
        return {false, ampla + QStringLiteral(" Vardel no la netejarà.")};
    const QStringList esperats = noms_esperats(name);
    const QString ultim = ultim_component(donada);
    const Qt::CaseSensitivity cas =
        plataforma::rutes_sense_majuscules() ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (!esperats.contains(ultim, cas)) {
        return {false,
                QStringLiteral("La carpeta no es diu «%1», com la ubicació coneguda. Vardel no la netejarà.")
                    .arg(esperats.value(0))};
    }
    if (resolta != nullptr) {
        *resolta = plataforma::ruta_resolta(u8(path));
        if (resolta->empty() || space::_ruta_normalitzada_vardel(qs(*resolta)) != donada)
            return {false, QStringLiteral("La ruta no coincideix amb la ubicació autoritzada per Vardel.")};
    }
    return {true, QString()};
}

}  // namespace

std::pair<bool, QString> _ruta_neteja_temporal_autoritzada(const QString& name, const QString& path) {
    return autoritzar(name, path, nullptr);
}

FilaNetejaTemporal _escanejar_candidats_neteja_temporal(const QString& name, const QString& path, int dies,
                                                        const SortidaProgresMesura& progres,
                                                        const std::function<bool()>& aturat) {
    FilaNetejaTemporal fila;
    fila.name = name;
    fila.path = path;
    std::string resolta;
    bool inabastable = false;
    const auto [ok, missatge] = autoritzar(name, path, &resolta, &inabastable, &fila.absent);
    if (!ok) {
        fila.message = missatge;
        if (inabastable) {
            fila.readable = false;
            fila.errors = 1;
            fila.read_errors << QStringLiteral("%1: %2").arg(path, missatge);
        }
        return fila;
    }
    fila.authorized = true;
    const auto llegit_no = [&fila](const QString& text) {
        fila.errors += 1;
        if (fila.read_errors.size() < MAX_ERRORS) fila.read_errors << text;
    };
    const double limit = tall(dies);
    plataforma::PeticioNeteja p;
    p.arrel = u8(path);
    p.arrel_real = resolta;
    bool aturada = false;
    if (aturat) {
        p.aturat = [&] {
            aturada = aturada || aturat();
            return aturada;
        };
    }
    // The live count is of the files read, the candidates among them come at the end.
    long long llegits = 0;
    long long bytes_llegits = 0;
    if (progres) progres({name, path, 0, 0});
    p.informar = [&](const FetNeteja& f) {
        switch (f.tipus) {
            case TipusFetNeteja::Enllac:
                fila.links_skipped += 1;
                break;
            case TipusFetNeteja::ErrorFets:
                llegit_no(error_fets(f));
                break;
            case TipusFetNeteja::ErrorLlistat:
                llegit_no(error_llistat(f));
                break;
            case TipusFetNeteja::Fitxer: {
                llegits += 1;
                bytes_llegits += static_cast<long long>(f.mida);
                if (progres && llegits % FITXERS_PER_PROGRES == 0)
                    progres(progres_al_fitxer(name, qs(f.ruta), llegits, bytes_llegits));
                if (std::max(f.modificacio, f.creacio) > limit) break;
                const auto mida = static_cast<long long>(f.mida);
                fila.files += 1;
                fila.bytes += mida;
                if (fila.top.size() < TOP_CANDIDATS) {
                    fila.top.push_back({mida, f.modificacio, qs(f.ruta)});
                    std::push_heap(fila.top.begin(), fila.top.end(), major);
                } else if (mida > fila.top.front().size) {
                    std::pop_heap(fila.top.begin(), fila.top.end(), major);
                    fila.top.back() = {mida, f.modificacio, qs(f.ruta)};
                    std::push_heap(fila.top.begin(), fila.top.end(), major);
                }
                break;
            }
            default:
                break;
        }
    };
    const plataforma::ResultatNetejaArbre r = plataforma::netejar_arbre(p);
    if (r.codi_arrel != 0) {
        // Nothing was walked: its zero counts are no finding.
        fila.message = error_arrel(r.codi_arrel);
        fila.readable = false;
        llegit_no(QStringLiteral("%1: %2").arg(path, fila.message));
    } else if (aturada) {
        fila.message = QStringLiteral("Mesura aturada per l'usuari: les xifres són parcials.");
    }
    std::sort(fila.top.begin(), fila.top.end(), major);
    return fila;
}

std::vector<FilaNetejaTemporal> previsualitzar_neteja_temporals(int dies, const SortidaProgresMesura& progres,
                                                                const std::function<bool()>& aturat) {
    return llegir_previsio_neteja_temporals(dies, progres, aturat).rows;
}

LecturaPrevisioNetejaTemporals llegir_previsio_neteja_temporals(int dies, const SortidaProgresMesura& progres,
                                                                const std::function<bool()>& aturat) {
    LecturaPrevisioNetejaTemporals lectura;
    std::vector<FilaNetejaTemporal>& files = lectura.rows;
    std::vector<std::pair<QString, QString>> llocs;
    try {
        llocs = _llocs_temporals_vardel();
    } catch (...) {
        lectura.errors
            << QStringLiteral("No s'han pogut determinar les ubicacions temporals: %1").arg(text_excepcio());
        return lectura;
    }
    if (const QString motiu = _motiu_temp_usuari_vardel(); !motiu.isEmpty()) lectura.errors << motiu;
    for (const auto& [nom, ruta] : llocs) {
        if (aturat && aturat()) break;
        FilaNetejaTemporal fila;
        fila.name = nom;
        fila.path = ruta;
        if (const auto motiu = motiu_protegit(nom)) {
            fila.is_protected = true;
            fila.message = *motiu;
        } else if (!TEMP_NETEJA_AUTORITZATS.contains(nom)) {
            fila.is_protected = true;
            fila.message = QStringLiteral("Aquesta ubicació no forma part de la neteja controlada.");
        } else {
            try {
                fila = _escanejar_candidats_neteja_temporal(nom, ruta, dies, progres, aturat);
            } catch (...) {
                // The walk broke off: what it counted is not the whole location.
                fila.errors += 1;
                fila.message = text_excepcio();
                fila.readable = false;
                fila.read_errors << QStringLiteral("%1: %2").arg(ruta, fila.message);
            }
        }
        if (!fila.readable) lectura.errors << QStringLiteral("%1: %2").arg(nom, fila.message);
        files.push_back(std::move(fila));
    }
    return lectura;
}

NetejaUbicacioTemporal _netejar_ubicacio_temporal(
    const QString& name, const QString& path, int dies,
    const std::function<void(const ProgresNetejaTemporal&)>& progres) {
    NetejaUbicacioTemporal u;
    u.name = name;
    u.path = path;
    std::string resolta;
    bool inabastable = false;
    const auto [ok, missatge] = autoritzar(name, path, &resolta, &inabastable);
    if (!ok) {
        u.errors << missatge;
        u.readable = !inabastable;
        return u;
    }
    // Folders that could not be listed are all kept, ahead of the files: what was not even
    // looked at is never lost behind a hundred files that would not go.
    QStringList no_llistades;
    QStringList de_fitxers;
    const auto afegir_error = [&de_fitxers](const QString& text) {
        if (de_fitxers.size() < MAX_ERRORS) de_fitxers << text;
    };
    const auto avisar = [&] {
        if (progres) progres({name, u.deleted_files, u.failed_files});
    };
    plataforma::PeticioNeteja p;
    p.arrel = u8(path);
    // The folder's handle must lead where the authorisation judged it was.
    p.arrel_real = resolta;
    p.tall_esborrat = tall(dies);
    p.informar = [&](const FetNeteja& f) {
        switch (f.tipus) {
            case TipusFetNeteja::Enllac:
                u.links_skipped += 1;
                break;
            case TipusFetNeteja::ErrorLlistat:
                no_llistades << error_llistat(f);
                break;
            case TipusFetNeteja::ErrorFets:
                u.failed_files += 1;
                afegir_error(camp_error(f));
                break;
            case TipusFetNeteja::Esborrat:
                u.deleted_files += 1;
                u.deleted_bytes += static_cast<long long>(f.mida);
                if (u.deleted_files % 200 == 0) avisar();
                break;
            case TipusFetNeteja::NoEsborrat:
                u.failed_files += 1;
                u.failed_bytes += static_cast<long long>(f.mida);
                afegir_error(camp_error(f));
                break;
            default:
                break;
        }
    };
    avisar();
    const plataforma::ResultatNetejaArbre r = plataforma::netejar_arbre(p);
    if (r.codi_arrel != 0) {
        u.readable = false;
        no_llistades.prepend(error_arrel(r.codi_arrel));
    }
    u.errors = no_llistades + de_fitxers;
    avisar();
    return u;
}

std::optional<long long> _lliure_unitat_per_path(const QString& path) {
    try {
        if (path.trimmed().isEmpty()) return std::nullopt;
        QString actual = QDir::cleanPath(QDir::fromNativeSeparators(path));
        while (!QFileInfo::exists(actual)) {
            const QString pare = QFileInfo(actual).path();
            if (pare == actual || pare.isEmpty() || pare == QLatin1StringView(".")) return std::nullopt;
            actual = pare;
        }
        const auto espai = plataforma::Unitats::actual().espai(u8(QDir::toNativeSeparators(actual)));
        if (!espai) return std::nullopt;
        return static_cast<long long>(espai->lliure);
    } catch (...) {
        return std::nullopt;
    }
}

ResultatNetejaTemporals executar_neteja_temporals_controlada(
    const QStringList& names, int dies, const std::function<void(const ProgresNetejaTemporal&)>& progres) {
    ResultatNetejaTemporals r;
    r.timestamp = Rellotge::actual().ara().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    r.days = dies;
    std::map<QString, QString> mapa;
    try {
        mapa = _mapa_llocs_temporals_vardel();
    } catch (...) {
    }
    for (const QString& nom : names) {
        if (TEMP_NETEJA_AUTORITZATS.contains(nom) && mapa.count(nom) > 0 && !r.selected.contains(nom))
            r.selected << nom;
    }
    const QString primera = r.selected.isEmpty() ? QString() : mapa.at(r.selected.front());
    if (!primera.isEmpty()) r.free_before = _lliure_unitat_per_path(primera);
    for (const QString& nom : r.selected) {
        NetejaUbicacioTemporal u;
        try {
            u = _netejar_ubicacio_temporal(nom, mapa.at(nom), dies, progres);
        } catch (const std::exception& e) {
            u.name = nom;
            u.path = mapa.at(nom);
            u.errors << qs(e.what());
        } catch (...) {
            u.name = nom;
            u.path = mapa.at(nom);
            u.errors << QStringLiteral("Error desconegut");
        }
        r.deleted_files += u.deleted_files;
        r.deleted_bytes += u.deleted_bytes;
        r.failed_files += u.failed_files;
        r.failed_bytes += u.failed_bytes;
        r.locations.push_back(std::move(u));
    }
    if (!primera.isEmpty()) r.free_after = _lliure_unitat_per_path(primera);
    if (r.free_before && r.free_after) r.free_delta = *r.free_after - *r.free_before;
    try {
        r.report_path = guardar_informe_neteja_temporals(r);
    } catch (const std::exception& e) {
        r.report_error = qs(e.what());
    } catch (...) {
        r.report_error = QStringLiteral("Error desconegut");
    }
    return r;
}

QStringList _linies_informe_neteja_temporals(const ResultatNetejaTemporals& result) {
    const int dies = result.days > 0 ? result.days : 30;
    const QString data = result.timestamp.isEmpty()
                             ? Rellotge::actual().ara().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
                             : result.timestamp;
    QStringList l;
    l << QStringLiteral("LURVIA VARDEL — NETEJA CONTROLADA DE TEMPORALS") << QString(64, u'=')
      << QStringLiteral("Data: %1").arg(data) << QStringLiteral("Antiguitat mínima: %1 dies").arg(dies)
      << QString() << QStringLiteral("RESULTAT GLOBAL") << QString(16, u'-')
      << QStringLiteral("Fitxers eliminats: %1").arg(result.deleted_files)
      << QStringLiteral("Mida eliminada segons fitxers: %1")
             .arg(bytes_humans(static_cast<double>(result.deleted_bytes)))
      << QStringLiteral("Fitxers no eliminats: %1").arg(result.failed_files)
      << QStringLiteral("Mida no eliminada: %1").arg(bytes_humans(static_cast<double>(result.failed_bytes)));
    if (result.free_delta)
        l << QStringLiteral("Canvi d'espai lliure del disc durant l'operació: %1")
                 .arg(delta_text(*result.free_delta));
    const bool amb_errors = std::any_of(result.locations.begin(), result.locations.end(),
                                        [](const NetejaUbicacioTemporal& u) { return !u.errors.isEmpty(); });
    if (amb_errors) l << QStringLiteral("AVÍS: la neteja ha tingut errors; vegeu-los a cada ubicació.");
    l << QString() << QStringLiteral("UBICACIONS") << QString(10, u'-');
    for (const NetejaUbicacioTemporal& u : result.locations) {
        l << QStringLiteral("Lloc: %1").arg(u.name.isEmpty() ? QStringLiteral("—") : u.name)
          << QStringLiteral("Ruta: %1").arg(u.path.isEmpty() ? QStringLiteral("—") : u.path)
          << QStringLiteral("Eliminats: %1 · %2")
                 .arg(u.deleted_files)
                 .arg(bytes_humans(static_cast<double>(u.deleted_bytes)))
          << QStringLiteral("No eliminats: %1").arg(u.failed_files)
          << QStringLiteral("Enllaços/reparse ignorats: %1").arg(u.links_skipped);
        if (!u.errors.isEmpty()) {
            l << QStringLiteral("Primers errors:");
            for (const QString& e : u.errors.mid(0, 20)) l << QStringLiteral("  • ") + e;
        }
        l << QString();
    }
    l << QStringLiteral("IMPORTANT:")
      << QStringLiteral(
             "Vardel només ha intentat eliminar fitxers de més de %1 dies dins de rutes temporals "
             "autoritzades.")
             .arg(dies)
      << QStringLiteral("No ha seguit junctions, symlinks ni altres reparse points.")
      << QStringLiteral("No ha netejat CrashDumps, Minidumps de Windows ni WER pendent.");
    return l;
}

QString guardar_informe_neteja_temporals(const ResultatNetejaTemporals& result) {
    const QString carpeta =
        QDir(QDir::fromNativeSeparators(carpeta_dades_vardel())).filePath(QStringLiteral("neteja_temporals"));
    crear_carpeta_dades(carpeta);
    const QString segell = Rellotge::actual().ara().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    const QString text = _linies_informe_neteja_temporals(result).join(salt_linia());
    return escriure_fitxer_nou(carpeta, QStringLiteral("neteja_temporals_") + segell, QStringLiteral(".txt"),
                               text.toUtf8());
}

}  // namespace vardel
