#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The lines of a detail text, written the same way by every module:
//
//   DetallModul d;
//   d.linies = LiniesDetall()
//                  .criteri(r.criteri)                 // "CRITERI VARDEL: REVISAR", ""
//                  .camp(u"NOM"_s, r.nom)              // "NOM: Impressora", "NOM: —" when blank
//                  .si_no(u"PER DEFECTE"_s, r.defecte) // "PER DEFECTE: SÍ" / "NO" / "—"
//                  .nota(u"Vardel no canvia la cua."_s) // "", "NOTA VARDEL:", the text
//                  .tancament(u"Vardel no ha modificat res."_s)  // "", the sentence
//                  .linies();
namespace vardel {

class LiniesDetall {
public:
    // `absent` stands for a missing or blank value.
    explicit LiniesDetall(QString absent = QStringLiteral("—")) : absent_(std::move(absent)) {}

    // "CRITERI VARDEL: <criteri>" and an empty line.
    LiniesDetall& criteri(const QString& criteri) {
        linies_ << QStringLiteral("CRITERI VARDEL: ") + valor(criteri) << QString();
        return *this;
    }
    // "<clau>: <valor>", the key as written.
    LiniesDetall& camp(const QString& clau, const QString& v) {
        linies_ << clau + QStringLiteral(": ") + valor(v);
        return *this;
    }
    LiniesDetall& camp(const QString& clau, const std::optional<QString>& v) {
        return camp(clau, v.value_or(QString()));
    }
    // "SÍ" / "NO" by default; no value is `absent`.
    LiniesDetall& si_no(const QString& clau, std::optional<bool> v, const QString& si = QStringLiteral("SÍ"),
                        const QString& no = QStringLiteral("NO")) {
        return camp(clau, v ? (*v ? si : no) : QString());
    }
    LiniesDetall& linia(const QString& text) {
        linies_ << text;
        return *this;
    }
    LiniesDetall& buida() {
        linies_ << QString();
        return *this;
    }
    // An empty line, the heading ("NOTA VARDEL:", or "IMPORTANT:" through `important`) and the text.
    LiniesDetall& nota(const QString& text, const QString& titol = QStringLiteral("NOTA VARDEL:")) {
        linies_ << QString() << titol << text;
        return *this;
    }
    LiniesDetall& important(const QString& text) { return nota(text, QStringLiteral("IMPORTANT:")); }
    // The closing sentence (what Vardel did not change), after an empty line.
    LiniesDetall& tancament(const QString& frase) {
        linies_ << QString() << frase;
        return *this;
    }

    const QStringList& linies() const { return linies_; }
    QString text() const { return linies_.join(u'\n'); }

private:
    QString valor(const QString& v) const { return v.trimmed().isEmpty() ? absent_ : v; }

    QString absent_;
    QStringList linies_;
};

}  // namespace vardel
