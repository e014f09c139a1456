#include "space/temporals.h"

#include <QRegularExpression>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>

#include "comu/rellotge.h"
#include "comu/text.h"
#include "plataforma/directoris.h"
#include "plataforma/entorn.h"
#include "plataforma/esborrat_segur.h"
#include "plataforma/unitats.h"
#include "space/seguretat_rutes.h"

namespace vardel {

namespace {

constexpr std::size_t TOP_FITXERS = 10;
constexpr double DIA = 86400.0;

// Absolute in the system's own sense: a drive or share on Windows, "/" elsewhere.
bool ruta_absoluta(const QString& ruta) {
    if (plataforma::separador_ruta() == '\\') {
        static const QRegularExpression forma(
            QStringLiteral(R"(^([A-Za-z]:[\\/]|[\\/]{2}[^\\/]+[\\/][^\\/]+))"));
        return forma.match(ruta).hasMatch();
    }
    return ruta.startsWith(u'/');
}

QString unir(QString base, const QStringList& parts) {
    const QChar sep = QChar::fromLatin1(plataforma::separador_ruta());
    while (base.size() > 1 && (base.endsWith(u'\\') || base.endsWith(u'/'))) base.chop(1);
    for (const QString& p : parts) base += sep + p;
    return base;
}

// The folders this cleanup deletes in, as the system names them: SystemRoot, ProgramData and
// LOCALAPPDATA are the user's to set.
QString carpeta_coneguda(plataforma::CarpetaConeguda carpeta) {
    return qs(plataforma::Entorn::actual().carpeta_coneguda(carpeta)).trimmed();
}

// The Windows folder, else C:\Windows.
QString carpeta_windows() {
    const QString arrel = carpeta_coneguda(plataforma::CarpetaConeguda::Windows);
    return arrel.isEmpty() ? QStringLiteral("C:\\Windows") : arrel;
}

double temps_edat(const plataforma::FetNeteja& f) {
    return std::max(f.modificacio, f.creacio);
}

bool major(const FitxerTemporal& a, const FitxerTemporal& b) {
    return std::tie(a.size, a.mtime, a.path) > std::tie(b.size, b.mtime, b.path);
}

// The system's own codes are quoted as the system words them; the walk's own refusals are ours.
bool codi_propi(std::uint32_t codi) {
    return codi >= plataforma::CODI_NETEJA_NOMES_LECTURA && codi <= plataforma::CODI_NETEJA_MASSA_PROFUND;
}

QString sistema_diu(const QString& que, QString text) {
    text = text.trimmed();
    while (text.endsWith(u'.')) text.chop(1);
    return QStringLiteral("%1 (el sistema diu: %2).").arg(que, text);
}

const QString& no_llegida() {
    static const QString text = QStringLiteral("No s'ha pogut llegir la carpeta");
    return text;
}

}  // namespace

QString _motiu_lectura_temporal(const QString& que, std::uint32_t codi) {
    if (codi_propi(codi)) return QStringLiteral("%1: %2").arg(que, _text_error_temporal(codi));
    return sistema_diu(que, _text_error_temporal(codi));
}

QString _motiu_carpeta_inabastable(const QString& path) {
    std::error_code ec;
    const auto estat = std::filesystem::symlink_status(std::filesystem::path(path.toStdU16String()), ec);
    if (!ec || estat.type() == std::filesystem::file_type::not_found) return {};
    return sistema_diu(no_llegida(), qs(ec.message()));
}

QString _text_error_temporal(std::uint32_t codi) {
    switch (codi) {
        case plataforma::CODI_NETEJA_NOMES_LECTURA:
            return QStringLiteral("fitxer de només lectura; Vardel no el força.");
        case plataforma::CODI_NETEJA_SISTEMA:
            return QStringLiteral("fitxer de sistema; Vardel no el força.");
        case plataforma::CODI_NETEJA_FORA:
            return QStringLiteral("ja no és dins de la ubicació autoritzada; no s'ha tocat.");
        case plataforma::CODI_NETEJA_EN_US:
            return QStringLiteral("el fitxer està en ús per un altre programa.");
        case plataforma::CODI_NETEJA_ARREL_DIFERENT:
            return QStringLiteral("la carpeta ja no és la ubicació que s'ha comprovat.");
        case plataforma::CODI_NETEJA_CANVIAT:
            return QStringLiteral("ha canviat des que s'ha llistat; no s'ha tocat.");
        case plataforma::CODI_NETEJA_MASSA_PROFUND:
            return QStringLiteral("massa nivells de carpetes.");
        default:
            return qs(plataforma::text_error_sistema(codi));
    }
}

std::vector<std::pair<QString, QString>> _llocs_temporals_vardel() {
    const QString windows = carpeta_windows();
    QString program_data = carpeta_coneguda(plataforma::CarpetaConeguda::DadesPrograma);
    if (program_data.isEmpty()) program_data = QStringLiteral("C:\\ProgramData");
    const QString local = carpeta_coneguda(plataforma::CarpetaConeguda::DadesLocals);
    const QString temp_usuari = qs(plataforma::TempUsuari::actual().ruta().ruta);
    // Without LOCALAPPDATA its two locations have no base: left out, never put elsewhere.
    const auto sota_local = [&](const QString& nom) {
        return local.isEmpty() ? QString() : unir(local, {nom});
    };
    const std::vector<std::pair<QString, QString>> candidats{
        {QStringLiteral("TEMP usuari"), temp_usuari},
        {QStringLiteral("TEMP Windows"), unir(windows, {QStringLiteral("Temp")})},
        {QStringLiteral("CrashDumps"), sota_local(QStringLiteral("CrashDumps"))},
        {QStringLiteral("WER en cua"),
         unir(program_data, {QStringLiteral("Microsoft"), QStringLiteral("Windows"), QStringLiteral("WER"),
                             QStringLiteral("ReportQueue")})},
        {QStringLiteral("WER arxivat"),
         unir(program_data, {QStringLiteral("Microsoft"), QStringLiteral("Windows"), QStringLiteral("WER"),
                             QStringLiteral("ReportArchive")})},
        {QStringLiteral("Minidumps Windows"), unir(windows, {QStringLiteral("Minidump")})},
        {QStringLiteral("D3D Shader Cache"), sota_local(QStringLiteral("D3DSCache"))},
    };
    std::vector<std::pair<QString, QString>> llista;
    std::set<QString> vistes;
    for (const auto& [nom, ruta] : candidats) {
        if (ruta.isEmpty() || !ruta_absoluta(ruta)) continue;
        QString clau = space::_ruta_normalitzada_vardel(ruta);
        if (clau.isEmpty()) clau = ruta;
        if (!vistes.insert(clau).second) continue;
        llista.emplace_back(nom, ruta);
    }
    return llista;
}

QString _motiu_temp_usuari_vardel() {
    const plataforma::LecturaTempUsuari temp = plataforma::TempUsuari::actual().ruta();
    if (!temp.ruta.empty() || temp.error.empty()) return {};
    return QStringLiteral("TEMP usuari: %1").arg(qs(temp.error));
}

std::map<QString, QString> _mapa_llocs_temporals_vardel() {
    std::map<QString, QString> mapa;
    for (const auto& [nom, ruta] : _llocs_temporals_vardel()) mapa.emplace(nom, ruta);
    return mapa;
}

LlocTemporal _escanejar_lloc_temporal(const QString& name, const QString& path,
                                      const SortidaProgresMesura& progres, const std::function<bool()>& aturat) {
    const double ara = static_cast<double>(Rellotge::actual().ara().toMSecsSinceEpoch()) / 1000.0;
    const double tall7 = ara - 7 * DIA;
    const double tall30 = ara - 30 * DIA;
    LlocTemporal l;
    l.name = name;
    l.path = path;
    l.criterion = QStringLiteral("BÉ");
    if (path.trimmed().isEmpty()) return l;
    if (!plataforma::Unitats::actual().info_fitxer(u8(path))) {
        // Out of reach is not "not there": nothing was read, so no figure and never "BÉ".
        l.incomplete = _motiu_carpeta_inabastable(path);
        if (!l.incomplete.isEmpty()) {
            l.readable = false;
            l.errors = 1;
            l.criterion = QStringLiteral("INFO INCOMPLETA");
        }
        return l;
    }
    l.exists = true;

    long long carpetes_no_llegides = 0;
    plataforma::PeticioNeteja p;
    // Reading only: the location's real folder, even when its own name is a link.
    p.arrel = plataforma::ruta_resolta(u8(path));
    p.arrel_real = p.arrel;
    bool aturada = false;
    if (aturat) {
        p.aturat = [&] {
            aturada = aturada || aturat();
            return aturada;
        };
    }
    if (progres) progres({name, path, 0, 0});
    p.informar = [&](const plataforma::FetNeteja& f) {
        switch (f.tipus) {
            case plataforma::TipusFetNeteja::Fitxer: {
                const auto mida = static_cast<long long>(f.mida);
                l.files += 1;
                l.bytes += mida;
                if (progres && l.files % FITXERS_PER_PROGRES == 0)
                    progres(progres_al_fitxer(name, qs(f.ruta), l.files, l.bytes));
                if (temps_edat(f) <= tall7) l.old7_bytes += mida;
                if (temps_edat(f) <= tall30) l.old30_bytes += mida;
                // A min-heap of the largest: the front is the weakest kept.
                if (l.top.size() < TOP_FITXERS) {
                    l.top.push_back({mida, f.modificacio, qs(f.ruta)});
                    std::push_heap(l.top.begin(), l.top.end(), major);
                } else if (mida > l.top.front().size) {
                    std::pop_heap(l.top.begin(), l.top.end(), major);
                    l.top.back() = {mida, f.modificacio, qs(f.ruta)};
                    std::push_heap(l.top.begin(), l.top.end(), major);
                }
                break;
            }
            case plataforma::TipusFetNeteja::ErrorFets:
                l.errors += 1;
                break;
            case plataforma::TipusFetNeteja::ErrorLlistat:
                l.errors += 1;
                carpetes_no_llegides += 1;
                break;
            default:
                break;
        }
    };
    const plataforma::ResultatNetejaArbre r = plataforma::netejar_arbre(p);
    std::sort(l.top.begin(), l.top.end(), major);

    QStringList parts;
    if (r.codi_arrel != 0) {
        l.errors += 1;
        l.readable = false;
        parts << _motiu_lectura_temporal(no_llegida(), r.codi_arrel);
    }
    const long long fitxers_no_llegits = l.errors - carpetes_no_llegides - (r.codi_arrel != 0 ? 1 : 0);
    if (carpetes_no_llegides > 0)
        parts << QStringLiteral("%1 subcarpeta(es) no s'han pogut llegir.").arg(carpetes_no_llegides);
    if (fitxers_no_llegits > 0)
        parts << QStringLiteral("%1 fitxer(s) no s'han pogut llegir.").arg(fitxers_no_llegits);
    if (aturada) {
        parts << QStringLiteral("Mesura aturada per l'usuari: les xifres són parcials.");
    }
    l.incomplete = parts.join(u' ');

    if (l.old30_bytes > 0) {
        l.criterion = QStringLiteral("OPCIONAL");
    } else if (l.errors > 0 || aturada) {
        l.criterion = QStringLiteral("INFO INCOMPLETA");
    }
    return l;
}

LecturaTemporals llegir_temporals_vardel(const SortidaProgresMesura& progres, const std::function<bool()>& aturat) {
    LecturaTemporals r;
    std::vector<std::pair<QString, QString>> llista;
    try {
        llista = _llocs_temporals_vardel();
    } catch (const std::exception& e) {
        r.errors << QStringLiteral("Temporals: %1").arg(qs(e.what()));
        return r;
    } catch (...) {
        r.errors << QStringLiteral("Temporals: Error desconegut");
        return r;
    }
    if (const QString motiu = _motiu_temp_usuari_vardel(); !motiu.isEmpty()) r.errors << motiu;
    for (const auto& [nom, ruta] : llista) {
        if (aturat && aturat()) break;
        try {
            r.locations.push_back(_escanejar_lloc_temporal(nom, ruta, progres, aturat));
        } catch (const std::exception& e) {
            r.errors << QStringLiteral("%1: %2").arg(nom, qs(e.what()));
        } catch (...) {
            r.errors << QStringLiteral("%1: Error desconegut").arg(nom);
        }
    }
    if (aturat && aturat()) r.errors << QStringLiteral("Mesura aturada per l'usuari: les xifres són parcials.");
    return r;
}

}  // namespace vardel
