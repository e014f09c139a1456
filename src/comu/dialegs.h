#pragma once

#include <QPointer>
#include <QString>
#include <functional>

#include <QWidget>

// The one way the program shows a message box or asks yes/no: Catalan buttons ("D'acord";
// "Sí" / "No"), plain text, modal over `pare`. Tests install an answerer for a scope and
// no box ever opens. GUI thread only.
namespace vardel {

enum class TipusDialeg { Info, Avis, Error, Pregunta };

struct PeticioDialeg {
    TipusDialeg tipus = TipusDialeg::Info;
    QPointer<QWidget> pare;
    QString titol;
    QString text;
    bool per_defecte_si = false;  // questions: the default button
};

// Shows the box, or hands it to the installed answerer, its title and text masked first
// (emmascarar_per_mostrar). True only when a question is
// answered "Sí"; a box gives false.
bool mostrar_dialeg(const PeticioDialeg& peticio);

using ResponedorDialegs = std::function<bool(const PeticioDialeg&)>;

// Routes every box to `responedor` for the scope of the object; scopes nest.
class SubstitucioDialegs {
public:
    explicit SubstitucioDialegs(ResponedorDialegs responedor);
    ~SubstitucioDialegs();
    SubstitucioDialegs(const SubstitucioDialegs&) = delete;
    SubstitucioDialegs& operator=(const SubstitucioDialegs&) = delete;

private:
    ResponedorDialegs anterior_;
};

}  // namespace vardel
