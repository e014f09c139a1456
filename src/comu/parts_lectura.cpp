#include "comu/parts_lectura.h"

#include <algorithm>

namespace vardel {

namespace {

const QString SEPARADOR = QStringLiteral(": ");

QString amb_majuscula(QString text) {
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}

}  // namespace

QString error_de_part(const QString& clau, const QString& motiu) {
    return clau + SEPARADOR + motiu;
}

QString llista_catalana(const QStringList& noms) {
    if (noms.size() < 2) return noms.value(0);
    return noms.first(noms.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" i ") + noms.last();
}

QStringList motius_per_parts(const QStringList& errors, const PartsLectura& parts) {
    struct Motiu {
        QString text;
        QStringList noms;  // empty: an error of no known part
    };
    std::vector<Motiu> motius;
    for (const QString& e : errors) {
        const NomPartLectura* part = nullptr;
        for (const NomPartLectura& p : parts.parts) {
            if (e.startsWith(p.clau + SEPARADOR)) {
                part = &p;
                break;
            }
        }
        const QString text = part != nullptr ? e.mid(part->clau.size() + SEPARADOR.size()) : e;
        auto it = std::find_if(motius.begin(), motius.end(), [&](const Motiu& m) {
            return m.text == text && m.noms.isEmpty() == (part == nullptr);
        });
        if (it == motius.end()) it = motius.insert(motius.end(), Motiu{text, {}});
        if (part != nullptr && !it->noms.contains(part->nom)) it->noms << part->nom;
    }
    QStringList sortida;
    for (const Motiu& m : motius) {
        sortida << (m.noms.isEmpty() ? m.text
                                     : amb_majuscula(llista_catalana(m.noms)) + parts.complement + SEPARADOR + m.text);
    }
    return sortida;
}

QStringList motius_per_parts(std::initializer_list<MotiuDePart> parts) {
    PartsLectura noms;
    QStringList errors;
    for (const MotiuDePart& p : parts) {
        noms.parts.push_back({p.nom, p.nom});
        if (p.motiu) errors << error_de_part(p.nom, *p.motiu);
    }
    return motius_per_parts(errors, noms);
}

}  // namespace vardel
