#include "space/seguretat_rutes.h"

#include "plataforma/directoris.h"
#include "plataforma/unitats.h"

namespace vardel::space {

QString _ruta_normalitzada_vardel(const QString& ruta) {
    if (ruta.isEmpty() || ruta.contains(QChar(u'\0'))) return {};
    const std::string resolta = plataforma::ruta_resolta(ruta.toStdString());
    if (resolta.empty()) return {};
    QString forma = QString::fromStdString(resolta);
    // Folding case where the file system does not would make two folders one.
    if (plataforma::rutes_sense_majuscules()) forma = forma.toCaseFolded();
    forma.replace(u'/', u'\\');
    return forma;
}

bool _es_reparse_o_link_vardel(const QString& ruta) {
    if (ruta.isEmpty()) return true;
    const auto info = plataforma::Unitats::actual().info_fitxer(ruta.toStdString());
    if (!info) return true;
    return info->es_enllac || info->es_enllac_simbolic || info->es_unio || (info->atributs & 0x400u) != 0;
}

bool _ruta_dins_vardel(const QString& ruta, const QString& arrel) {
    if (ruta.isEmpty() || arrel.isEmpty()) return false;
    if (ruta == arrel) return true;
    if (!ruta.startsWith(arrel)) return false;
    return arrel.endsWith(u'\\') || ruta.at(arrel.size()) == u'\\';
}

}  // namespace vardel::space
