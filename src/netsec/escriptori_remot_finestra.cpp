#include "comu/finestra_modul.h"
#include "comu/valors.h"
#include "netsec/escriptori_remot.h"
#include "netsec/informe_modul.h"
#include "netsec/obridors.h"

namespace vardel {

namespace {

std::vector<ValorTargeta> valors_targetes(const LecturaAccesRemot& l) {
    const auto o = [](const QString& t) { return t.isEmpty() ? QStringLiteral("—") : t; };
    return {{_bool_cat(l.allow_rdp), l.summary},
            {o(l.service_status), QStringLiteral("Inici: ") + o(l.service_start)},
            {_bool_cat(l.nla), QStringLiteral("Network Level Authentication")},
            {l.listen_3389 ? (*l.listen_3389 ? QStringLiteral("ESCOLTANT") : QStringLiteral("NO"))
                           : QStringLiteral("—"),
             QStringLiteral("listener TCP 3389")}};
}

}  // namespace

void obrir_acces_remot_windows(QWidget* parent) {
    DescripcioModul<LecturaAccesRemot> d;
    d.titol = QStringLiteral("Vardel - Accés remot");
    d.capcalera = QStringLiteral("ACCÉS REMOT / RDP — NOMÉS LECTURA");
    d.subtitol = QStringLiteral(
        "Vardel comprova si Windows accepta Escriptori remot, servei, NLA i listener 3389. No habilita ni "
        "deshabilita RDP i no obre cap port.");
    d.mida = {1160, 720};
    d.mida_minima = {850, 560};
    d.nom_fil = QStringLiteral("VardelAccesRemot");
    d.text_lectura = QStringLiteral("Llegint configuració d'accés remot...");
    d.targetes = {QStringLiteral("ESCRIPTORI REMOT"), QStringLiteral("TERMSERVICE"), QStringLiteral("NLA"),
                  QStringLiteral("PORT 3389")};
    d.llegir = &llegir_acces_remot_windows;
    d.valors_targetes = &valors_targetes;
    d.files = [](const LecturaAccesRemot&, const QStringList&) { return std::vector<FilaTaula>{}; };
    d.no_ha_llegit_res = [](const LecturaAccesRemot& l) {
        return !l.allow_rdp && l.service_status.isEmpty() && l.service_start.isEmpty() && !l.nla &&
               l.security_layer.isEmpty() && l.min_encryption.isEmpty() && !l.listen_3389 &&
               l.sessions_raw.trimmed().isEmpty();
    };
    d.estat_final = [](const LecturaAccesRemot& l) {
        if (!l.errors.isEmpty()) return QStringLiteral("Lectura parcial · ") + l.errors.join(QStringLiteral(" · "));
        return (l.criterion.isEmpty() ? QStringLiteral("—") : l.criterion) + QStringLiteral(" · ") +
               (l.summary.isEmpty() ? QStringLiteral("Lectura acabada.") : l.summary);
    };
    // A report text stands where the table would be.
    d.construir = [](FinestraModul& f) { posar_informe_modul(f, 260, false); };
    d.en_pintat = [](FinestraModul& f) {
        omplir_informe_modul(f, informe_acces_remot(f.resultat<LecturaAccesRemot>()));
    };
    obrir_finestra_modul(parent, std::move(d));
}

}  // namespace vardel
