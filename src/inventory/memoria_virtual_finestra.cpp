#include <QLabel>
#include <QPushButton>
#include <cmath>

#include "comu/finestra_modul.h"
#include "comu/format.h"
#include "comu/valors.h"
#include "inventory/memoria_virtual.h"
#include "inventory/obridors.h"

namespace vardel {

namespace {

std::vector<ValorTargeta> valors_targetes(const LecturaMemoriaVirtual& l) {
    const QString guio = QStringLiteral("—");
    ValorTargeta total{guio, {}};
    ValorTargeta usada{guio, {}};
    if (l.swap) {
        total.valor = bytes_humans(static_cast<double>(l.swap->total));
        usada.valor = bytes_humans(static_cast<double>(l.swap->used)) + QStringLiteral(" · ") +
                      QString::number(std::lround(l.swap->percent)) + u'%';
    }
    return {total,
            usada,
            {_bool_cat(l.power.hibernate_enabled), {}},
            {_bool_cat(inici_rapid_actiu(l.power)), motiu_inici_rapid(l.power)}};
}

std::vector<FilaTaula> files(const LecturaMemoriaVirtual& l, const QStringList&) {
    std::vector<FilaTaula> sortida;
    sortida.reserve(l.pagefiles.size());
    const auto mb = [](long long n) { return QString::number(n) + QStringLiteral(" MB"); };
    for (std::size_t i = 0; i < l.pagefiles.size(); ++i) {
        const FitxerPaginacio& p = l.pagefiles[i];
        FilaTaula f;
        f.valors = {p.criterion,   o_guio(p.name), mb(p.allocated_mb),
                    mb(p.used_mb), mb(p.peak_mb),  si_no(p.temporary)};
        f.registre = static_cast<int>(i);
        sortida.push_back(std::move(f));
    }
    return sortida;
}

}  // namespace

void obrir_memoria_virtual(QWidget* parent) {
    DescripcioModul<LecturaMemoriaVirtual> d;
    d.titol = QStringLiteral("Vardel - Memòria virtual");
    d.capcalera = QStringLiteral("MEMÒRIA VIRTUAL I HIBERNACIÓ — NOMÉS LECTURA");
    d.subtitol = QStringLiteral(
        "Vardel llegeix pagefile, ús de memòria virtual, hibernació i inici ràpid. No canvia mides, no "
        "desactiva hibernació i no esborra hiberfil.sys.");
    d.mida = {1250, 720};
    d.mida_minima = {900, 560};
    d.nom_fil = QStringLiteral("VardelMemoriaVirtual");
    d.text_lectura = QStringLiteral("Llegint memòria virtual i hibernació...");
    d.targetes = {QStringLiteral("MEMÒRIA VIRTUAL"), QStringLiteral("USADA"), QStringLiteral("HIBERNACIÓ"),
                  QStringLiteral("INICI RÀPID")};
    d.columnes = {{QStringLiteral("criteri"), QStringLiteral("Criteri Vardel"), 130, Alineacio::Centre},
                  {QStringLiteral("fitxer"), QStringLiteral("Pagefile"), 500, Alineacio::Esquerra},
                  {QStringLiteral("assignat"), QStringLiteral("Assignat"), 140, Alineacio::Centre},
                  {QStringLiteral("usat"), QStringLiteral("Usat ara"), 140, Alineacio::Centre},
                  {QStringLiteral("pic"), QStringLiteral("Pic"), 140, Alineacio::Centre},
                  {QStringLiteral("temporal"), QStringLiteral("Temporal"), 120, Alineacio::Centre}};
    d.llegir = &llegir_memoria_virtual_vardel;
    d.valors_targetes = &valors_targetes;
    d.files = &files;
    d.no_ha_llegit_res = [](const LecturaMemoriaVirtual& l) {
        return !l.swap && l.pagefiles.empty() && !l.power.hibernate_enabled && !l.power.fast_startup;
    };
    // No detail: the table says all there is of a page file.
    d.construir = [](FinestraModul& f) {
        f.sense_seleccio_ni_detall();
    };
    obrir_finestra_modul(parent, std::move(d));
}

}  // namespace vardel
