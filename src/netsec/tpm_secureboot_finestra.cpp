#include <QLabel>
#include <QPushButton>

#include "comu/finestra_modul.h"
#include "comu/valors.h"
#include "netsec/obridors.h"
#include "netsec/tpm_secureboot.h"

namespace vardel {

namespace {

const QString GUIO = QStringLiteral("—");

QString valor_secureboot(const LecturaTpmSecureBoot& l) {
    if (l.secure_boot_no_disponible && !l.secure_boot) return QStringLiteral("NO DISPONIBLE");
    return _bool_cat(l.secure_boot);
}

// Under a state Windows did not give ("—") a description would read as a finding: it says
// instead that nothing was told, or that the reading failed.
QString descripcio(const LecturaTpmSecureBoot& l, std::optional<bool> valor, const QString& text) {
    if (valor) return text;
    return l.errors.isEmpty() ? QStringLiteral("Windows no ho ha informat") : TEXT_LECTURA_NO_DISPONIBLE;
}

QString detall_secureboot(const LecturaTpmSecureBoot& l) {
    if (l.secure_boot_no_disponible && !l.secure_boot)
        return QStringLiteral("Secure Boot no disponible: l'equip no arrenca en mode UEFI");
    return descripcio(l, l.secure_boot, QStringLiteral("Secure Boot UEFI"));
}

std::vector<ValorTargeta> valors_targetes(const LecturaTpmSecureBoot& l) {
    const EstatTpm& t = l.tpm;
    return {{_bool_cat(t.present), o_guio(t.criterion)},
            {_bool_cat(t.ready), descripcio(l, t.ready, QStringLiteral("Windows informa TPM preparat"))},
            {valor_secureboot(l), criteri_secureboot(l)},
            {o_guio(t.versions_tpm), t.manufacturer_version}};
}

std::vector<FilaTaula> files(const LecturaTpmSecureBoot& l, const QStringList&) {
    const EstatTpm& t = l.tpm;
    const QString tpm = o_guio(t.criterion);
    const QString info = QStringLiteral("INFORMATIU");
    const QString estat = QStringLiteral("Estat informat pel TPM");
    const std::vector<QStringList> valors{
        {tpm, QStringLiteral("TPM present"), _bool_cat(t.present),
         descripcio(l, t.present, QStringLiteral("Mòdul de seguretat detectat per Windows"))},
        {tpm, QStringLiteral("TPM preparat"), _bool_cat(t.ready),
         descripcio(l, t.ready, QStringLiteral("Preparat per a funcions de seguretat"))},
        {info, QStringLiteral("TPM habilitat"), _bool_cat(t.enabled), descripcio(l, t.enabled, estat)},
        {info, QStringLiteral("TPM activat"), _bool_cat(t.activated), descripcio(l, t.activated, estat)},
        {info, QStringLiteral("TPM propietat presa"), _bool_cat(t.owned),
         descripcio(l, t.owned, QStringLiteral("Windows ha inicialitzat el TPM"))},
        {criteri_secureboot(l), QStringLiteral("Arrencada segura"), valor_secureboot(l),
         detall_secureboot(l)},
        {info, QStringLiteral("Reinici pendent TPM"), _bool_cat(t.restart_pending),
         descripcio(l, t.restart_pending, QStringLiteral("Canvis TPM pendents d'un reinici"))},
    };
    std::vector<FilaTaula> sortida;
    for (const QStringList& v : valors) {
        FilaTaula f;
        f.valors = v;
        sortida.push_back(std::move(f));
    }
    return sortida;
}

}  // namespace

void obrir_tpm_secureboot(QWidget* parent) {
    DescripcioModul<LecturaTpmSecureBoot> d;
    d.titol = QStringLiteral("Vardel - TPM i Arrencada segura");
    d.capcalera = QStringLiteral("TPM I ARRENCADA SEGURA — NOMÉS LECTURA");
    d.subtitol = QStringLiteral(
        "Vardel comprova si Windows veu el TPM preparat i si Secure Boot està actiu. No entra a la "
        "BIOS/UEFI i no canvia cap clau ni configuració.");
    d.mida = {1120, 680};
    d.mida_minima = {850, 540};
    d.nom_fil = QStringLiteral("VardelTPMSecureBoot");
    d.text_lectura = QStringLiteral("Llegint TPM i Secure Boot...");
    d.targetes = {QStringLiteral("TPM"), QStringLiteral("TPM PREPARAT"), QStringLiteral("SECURE BOOT"),
                  QStringLiteral("VERSIÓ TPM")};
    d.columnes = {{QStringLiteral("criteri"), QStringLiteral("Criteri Vardel"), 130, Alineacio::Centre},
                  {QStringLiteral("area"), QStringLiteral("Àrea"), 220, Alineacio::Esquerra},
                  {QStringLiteral("valor"), QStringLiteral("Valor"), 180, Alineacio::Centre},
                  {QStringLiteral("detall"), QStringLiteral("Detall"), 500, Alineacio::Esquerra}};
    d.llegir = &llegir_tpm_secureboot_windows;
    d.valors_targetes = &valors_targetes;
    d.files = &files;
    // By the facts themselves: the criterion is given even when every query failed.
    d.no_ha_llegit_res = [](const LecturaTpmSecureBoot& l) {
        const EstatTpm& t = l.tpm;
        const bool tpm = t.present || t.ready || t.enabled || t.activated || t.owned || t.restart_pending ||
                         !t.versions_tpm.trimmed().isEmpty() || !t.manufacturer_version.trimmed().isEmpty();
        return !tpm && !l.secure_boot && !l.secure_boot_no_disponible;
    };
    // Seven fixed rows say everything: no selection, no detail.
    d.construir = [](FinestraModul& f) {
        f.sense_seleccio_ni_detall();
    };
    obrir_finestra_modul(parent, std::move(d));
}

}  // namespace vardel
