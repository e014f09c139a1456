#include "space/seguretat_rutes.h"

#include <QStringList>
#include <algorithm>
#include <utility>
#include <vector>

#include "plataforma/carpetes_usuari.h"
#include "plataforma/directoris.h"
#include "plataforma/entorn.h"
#include "plataforma/unitats.h"

namespace vardel::space {

QString _ruta_normalitzada_vardel(const QString& ruta) {
    if (ruta.isEmpty() || ruta.contains(QChar(u'\0'))) return {};
    const std::string resolta = plataforma::ruta_resolta(ruta.toStdString());
    if (resolta.empty()) return {};
    QString forma = QString::fromStdString(resolta);
    // Folding case where the file system does not would make two folders one.
    if (plataforma::rutes_sense_majuscules()) forma = forma.toCaseFolded();
    // Off Windows a "\\" is a character of a name, never a separator.
    if (plataforma::separador_ruta() == '\\') forma.replace(u'/', u'\\');
    return forma;
}

bool _es_reparse_o_link_vardel(const QString& ruta) {
    if (ruta.isEmpty()) return true;
    const auto info = plataforma::Unitats::actual().info_fitxer(ruta.toStdString());
    if (!info) return true;
    return info->es_enllac || info->es_enllac_simbolic || info->es_unio || (info->atributs & 0x400u) != 0;
}

namespace {

QChar separador() {
    return QChar(static_cast<char16_t>(plataforma::separador_ruta()));
}

}  // namespace

bool _ruta_dins_vardel(const QString& ruta, const QString& arrel) {
    if (ruta.isEmpty() || arrel.isEmpty()) return false;
    if (ruta == arrel) return true;
    if (!ruta.startsWith(arrel)) return false;
    const QChar sep = separador();
    return arrel.endsWith(sep) || ruta.at(arrel.size()) == sep;
}

std::unordered_set<std::string> punts_muntatge_sota(const std::string& arrel, const std::string& real) {
    std::unordered_set<std::string> muntatges;
    if (real.empty()) return muntatges;
    for (const std::string& punt : plataforma::Directoris::actual().punts_muntatge_dins(real)) {
        if (punt.size() > real.size() && punt.compare(0, real.size(), real) == 0)
            muntatges.insert(
                plataforma::unir_ruta(arrel, punt.substr(real.size() + (real.back() == '/' ? 0 : 1))));
    }
    return muntatges;
}

namespace {

// The normalised parent, or empty at the top.
QString pare_normalitzat(const QString& ruta) {
    const QChar sep = separador();
    QString r = ruta;
    while (r.size() > 1 && r.endsWith(sep)) r.chop(1);
    const qsizetype barra = r.lastIndexOf(sep);
    if (barra < 0) return {};
    QString pare = r.left(barra);
    // "C:" and "" (the root "/" of this system) keep their separator.
    if (pare.isEmpty() || (pare.size() == 2 && pare.at(1) == u':')) pare += sep;
    return pare == ruta ? QString() : pare;
}

bool es_arrel(const QString& normalitzada) {
    if (normalitzada.isEmpty()) return false;
    const QString pare = pare_normalitzat(normalitzada);
    if (pare.isEmpty() || pare == normalitzada) return true;
    // A share's root: "\\server\share".
    if (normalitzada.startsWith(QStringLiteral("\\\\"))) {
        const QStringList parts = normalitzada.mid(2).split(u'\\', Qt::SkipEmptyParts);
        return parts.size() <= 2;
    }
    return false;
}

}  // namespace

QString _ruta_massa_amplia_vardel(const QString& ruta) {
    const QString propia = _ruta_normalitzada_vardel(ruta);
    if (propia.isEmpty()) return QStringLiteral("No s'ha pogut determinar la ruta real de la carpeta.");
    if (es_arrel(propia)) return QStringLiteral("La ruta és l'arrel d'una unitat.");
    for (const std::string& arrel : plataforma::Unitats::actual().arrels()) {
        if (_ruta_normalitzada_vardel(QString::fromStdString(arrel)) == propia)
            return QStringLiteral("La ruta és l'arrel d'una unitat.");
    }

    const auto& entorn = plataforma::Entorn::actual();
    std::vector<std::pair<QString, QString>> protegides;
    protegides.emplace_back(QStringLiteral("la carpeta de l'usuari"),
                            QString::fromStdString(entorn.carpeta_usuari()));
    const std::pair<plataforma::CarpetaUsuari, const char*> shell[] = {
        {plataforma::CarpetaUsuari::Escriptori, "l'Escriptori"},
        {plataforma::CarpetaUsuari::Documents, "Documents"},
        {plataforma::CarpetaUsuari::Descarregues, "Descàrregues"},
        {plataforma::CarpetaUsuari::Imatges, "Imatges"},
        {plataforma::CarpetaUsuari::Videos, "Vídeos"},
        {plataforma::CarpetaUsuari::Musica, "Música"},
    };
    for (const auto& [carpeta, nom] : shell) {
        protegides.emplace_back(
            QString::fromUtf8(nom),
            QString::fromStdString(plataforma::CarpetesUsuari::actual().ruta(carpeta).ruta));
    }
    for (const char* variable : {"OneDrive", "OneDriveConsumer", "OneDriveCommercial"}) {
        if (const auto valor = entorn.variable(variable))
            protegides.emplace_back(QStringLiteral("OneDrive"), QString::fromStdString(*valor).trimmed());
    }
    if (entorn.es_windows()) {
        const QString sistema = QString::fromStdString(entorn.carpeta_sistema());
        protegides.emplace_back(QStringLiteral("la carpeta del sistema"), sistema);
        const qsizetype barra = std::max(sistema.lastIndexOf(u'\\'), sistema.lastIndexOf(u'/'));
        if (barra > 0) protegides.emplace_back(QStringLiteral("la carpeta de Windows"), sistema.left(barra));
    }
    if (const std::string arrel = entorn.carpeta_coneguda(plataforma::CarpetaConeguda::Windows); !arrel.empty())
        protegides.emplace_back(QStringLiteral("la carpeta de Windows"), QString::fromStdString(arrel));

    for (const auto& [nom, carpeta] : protegides) {
        if (carpeta.isEmpty()) continue;
        const QString norm = _ruta_normalitzada_vardel(carpeta);
        if (!norm.isEmpty() && _ruta_dins_vardel(norm, propia))
            return QStringLiteral("La ruta és o conté %1 (%2).").arg(nom, carpeta);
    }
    return {};
}

}  // namespace vardel::space
