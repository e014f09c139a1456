#include <QLabel>
#include <QPushButton>

#include "comu/finestra_modul.h"
#include "comu/format.h"
#include "comu/maquinari_windows.h"
#include "comu/valors.h"
#include "inventory/maquinari.h"
#include "inventory/obridors.h"

namespace vardel {

namespace {

std::vector<ValorTargeta> valors_targetes(const ResumMaquinari& r) {
    // Nothing read: no "0 mòdul(s)" or "0 nuclis" that would read as a machine without them.
    if (!r.data) return std::vector<ValorTargeta>(5, targeta_no_llegida());
    const DadesMaquinari& d = *r.data;
    std::vector<ValorTargeta> v;
    v.push_back({text_model_maquinari(d), d.Computer.SystemType});
    if (d.Processors.empty()) {
        v.push_back({QStringLiteral("—"), QStringLiteral("0 nuclis · 0 lògics")});
    } else {
        const ProcessadorMaquinari& p = d.Processors.front();
        v.push_back({o_guio(p.Name), QStringLiteral("%1 nuclis · %2 lògics").arg(p.Cores).arg(p.Logical)});
    }
    const std::uint64_t total = memoria_total_maquinari(d);
    v.push_back({total == 0 ? QStringLiteral("—") : bytes_humans(static_cast<double>(total)),
                 QStringLiteral("%1 mòdul(s)").arg(d.Memory.size())});
    if (d.Video.empty()) {
        v.push_back({QStringLiteral("—"), QString()});
    } else {
        v.push_back({o_guio(d.Video.front().Name), d.Video.front().DriverVersion});
    }
    v.push_back({o_guio(d.BIOS.Version), detall_bios_maquinari(d.BIOS)});
    return v;
}

std::vector<FilaTaula> files(const ResumMaquinari& r, const QStringList&) {
    std::vector<FilaTaula> sortida;
    for (const QStringList& f : files_maquinari(r.data.value_or(DadesMaquinari{}))) {
        FilaTaula fila;
        fila.valors = f;
        sortida.push_back(std::move(fila));
    }
    return sortida;
}

}  // namespace

void obrir_maquinari_windows(QWidget* parent) {
    DescripcioModul<ResumMaquinari> d;
    d.titol = QStringLiteral("Vardel - Maquinari");
    d.capcalera = QStringLiteral("MAQUINARI DEL PC — NOMÉS LECTURA");
    d.subtitol =
        QStringLiteral("Vardel llegeix CPU, RAM, placa, BIOS, gràfica i Windows. No canvia BIOS, drivers ni configuració.");
    d.mida = {1420, 820};
    d.mida_minima = {1080, 650};
    d.nom_fil = QStringLiteral("VardelMaquinari");
    d.text_lectura = QStringLiteral("Llegint maquinari...");
    d.targetes = {QStringLiteral("EQUIP"), QStringLiteral("CPU"), QStringLiteral("RAM"), QStringLiteral("GRÀFICA"),
                  QStringLiteral("BIOS")};
    d.columnes = {{QStringLiteral("area"), QStringLiteral("Àrea"), 150, Alineacio::Esquerra},
                  {QStringLiteral("element"), QStringLiteral("Element"), 240, Alineacio::Esquerra},
                  {QStringLiteral("valor"), QStringLiteral("Valor"), 350, Alineacio::Esquerra},
                  {QStringLiteral("detall"), QStringLiteral("Detall"), 600, Alineacio::Esquerra}};
    d.llegir = &llegir_maquinari_windows;
    d.valors_targetes = &valors_targetes;
    d.files = &files;
    d.no_ha_llegit_res = [](const ResumMaquinari& r) { return !r.data; };
    d.construir = [](FinestraModul& f) {
        // No selection and no detail: the rows say everything.
        f.sense_seleccio_ni_detall();
        for (int i = 0; TargetaResum* t = f.targeta(i); ++i) {
            for (QLabel* l : {t->valor(), t->detall()}) {
                l->setWordWrap(true);
                l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            }
        }
    };
    obrir_finestra_modul(parent, std::move(d));
}

}  // namespace vardel
