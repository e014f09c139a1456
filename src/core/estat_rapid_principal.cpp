#include "core/estat_rapid_principal.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "comu/emmascarament.h"
#include "comu/reparacions.h"
#include "core/sondes_estat.h"
#include "plataforma/sistema_info.h"

namespace vardel {

namespace {

CasellaEstat casella(const char16_t* valor, const QString& detall, NivellEstat nivell) {
    return {QString::fromUtf16(valor), detall, nivell};
}

CasellaEstat inici_integritat() {
    return casella(u"SENSE DADA", QStringLiteral("cap verificació guardada"), NivellEstat::INFO);
}

bool xifrat_complet(const QString& baix) {
    if (baix.contains(QStringLiteral("fullyencrypted")) || baix.contains(QStringLiteral("100%"))) return true;
    const QString frase = QStringLiteral("xifrat complet");
    for (qsizetype pos = baix.indexOf(frase); pos >= 0; pos = baix.indexOf(frase, pos + 1)) {
        if (!(pos >= 3 && baix.mid(pos - 3, 3) == QStringLiteral("des"))) return true;
    }
    return false;
}

QString text_tallafoc(std::optional<bool> firewall) {
    if (firewall == true) return QStringLiteral("Firewall BÉ");
    if (firewall == false) return QStringLiteral("Firewall REVISAR");
    return QStringLiteral("Firewall ?");
}

}  // namespace

QString text_nivell_estat(NivellEstat nivell) {
    switch (nivell) {
        case NivellEstat::OK:
            return QStringLiteral("OK");
        case NivellEstat::VIGILAR:
            return QStringLiteral("VIGILAR");
        case NivellEstat::ATENCIO:
            return QStringLiteral("ATENCIO");
        case NivellEstat::INFO:
            return QStringLiteral("INFO");
    }
    return QStringLiteral("INFO");
}

const CasellaEstat* EstatRapidPrincipal::grup(const QString& clau) const {
    return const_cast<EstatRapidPrincipal*>(this)->grup(clau);
}

CasellaEstat* EstatRapidPrincipal::grup(const QString& clau) {
    CasellaEstat* grups[] = {&battery, &network,   &security,  &time,
                             &updates, &bitlocker, &integrity, &devices};
    for (std::size_t i = 0; i < GRUPS_ESTAT_RAPID.size(); ++i) {
        if (GRUPS_ESTAT_RAPID[i] == clau) return grups[i];
    }
    return nullptr;
}

CasellaEstat _main_integrity_status_de_carpeta(const std::optional<QString>& carpeta) {
    const CasellaEstat inici = inici_integritat();
    try {
        if (!carpeta || !QFileInfo(*carpeta).isDir()) return inici;
        const QDir dir(*carpeta);
        QFileInfo mes_nou;
        for (const QFileInfo& f :
             dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            if (!f.isFile()) continue;
            const QString nom = f.fileName().toLower();
            if (!nom.startsWith(QStringLiteral("sfc_")) || !nom.endsWith(QStringLiteral(".txt"))) continue;
            if (!mes_nou.exists() || f.lastModified() > mes_nou.lastModified()) mes_nou = f;
        }
        if (!mes_nou.exists()) return inici;
        // Read only as far as the card needs: a report can be very large.
        const auto informe = llegir_informe_sfc(mes_nou.absoluteFilePath());
        if (!informe) return inici;
        QString criteri = informe->criteri;
        // The repair writes "—" when the verification gave no criterion: that is no criterion.
        if (criteri == QStringLiteral("—") || criteri == QStringLiteral("-")) criteri.clear();
        const auto pendents = informe->pendents;
        const auto nous = informe->nous;

        QString data;
        static const QRegularExpression patro(QStringLiteral("SFC_(\\d{4})(\\d{2})(\\d{2})_\\d{6}"),
                                              QRegularExpression::CaseInsensitiveOption);
        if (const auto m = patro.match(mes_nou.fileName()); m.hasMatch()) {
            data = m.captured(3) + u'/' + m.captured(2) + u'/' + m.captured(1);
        }

        const QString majuscules = criteri.toUpper();
        const bool bona = !criteri.isEmpty() &&
                          (majuscules.contains(QStringLiteral("BÉ")) || majuscules == QStringLiteral("BE") ||
                           majuscules.startsWith(QStringLiteral("OK")));
        if (bona && pendents == 0 && nous == 0) {
            return {QStringLiteral("BÉ"),
                    data.isEmpty() ? QStringLiteral("última verificació correcta")
                                   : QStringLiteral("última verificació ") + data,
                    NivellEstat::OK};
        }
        if (pendents.value_or(0) > 0 || nous.value_or(0) > 0) {
            return {QStringLiteral("VIGILAR"),
                    QStringLiteral("%1 pendents · %2 nous").arg(pendents.value_or(0)).arg(nous.value_or(0)),
                    NivellEstat::VIGILAR};
        }
        if (!criteri.isEmpty()) return {QStringLiteral("REVISAR"), criteri.left(44), NivellEstat::VIGILAR};
        return {QStringLiteral("INCOMPLET"),
                data.isEmpty() ? QStringLiteral("informe sense criteri") : QStringLiteral("informe ") + data,
                NivellEstat::INFO};
    } catch (const std::exception&) {
        return inici;
    }
}

CasellaEstat _main_integrity_last_status() {
    std::optional<QString> carpeta;
    try {
        carpeta = carpeta_reparacions_integritat();
    } catch (const std::exception&) {
        return inici_integritat();
    }
    return _main_integrity_status_de_carpeta(carpeta);
}

void _main_aplicar_bateria_xarxa(EstatRapidPrincipal& estat) {
    const plataforma::SistemaInfo& info = plataforma::SistemaInfo::actual();
    try {
        const auto b = info.bateria();
        if (b.ok() && b.valor->has_value()) {
            const plataforma::Bateria& bat = **b.valor;
            const bool endollat = bat.endollat == true;
            estat.battery.value =
                QString::number(static_cast<long long>(std::nearbyint(bat.percentatge))) + u'%';
            estat.battery.detail = endollat ? QStringLiteral("endollat") : QStringLiteral("amb bateria");
            estat.battery.level = endollat || bat.percentatge > 20 ? NivellEstat::OK
                                  : bat.percentatge > 7            ? NivellEstat::VIGILAR
                                                                   : NivellEstat::ATENCIO;
        }
    } catch (const std::exception&) {
        estat.battery = EstatRapidPrincipal{}.battery;
    }
    try {
        const auto interficies = info.interficies();
        if (interficies.ok()) {
            int n = 0;
            for (const auto& i : *interficies.valor) {
                if (!i.activa || !plataforma::interficie_compta_com_a_xarxa(i)) continue;
                if (std::any_of(i.ipv4.begin(), i.ipv4.end(), plataforma::ipv4_util)) ++n;
            }
            if (n > 0) {
                estat.network = {
                    QStringLiteral("CONNECTADA"),
                    n == 1 ? QStringLiteral("1 interfície") : QStringLiteral("%1 interfícies").arg(n),
                    NivellEstat::OK};
            } else {
                estat.network = {QStringLiteral("REVISAR"), QStringLiteral("cap IPv4 activa"),
                                 NivellEstat::VIGILAR};
            }
        }
    } catch (const std::exception&) {
        estat.network = EstatRapidPrincipal{}.network;
    }
}

void _main_aplicar_instantania_lenta(const InstantaniaLenta& slow, EstatRapidPrincipal& estat) {
    estat.defender_retry_needed = slow.defender_retry_needed;
    estat.defender_retry_after_ms = slow.defender_retry_after_ms;

    const QString estat_defender = slow.defender_state.trimmed().isEmpty()
                                       ? QStringLiteral("NO_DATA")
                                       : slow.defender_state.trimmed().toUpper();
    const QString detall =
        slow.defender_detail.trimmed().isEmpty() ? QStringLiteral("sense dada") : slow.defender_detail;
    const QString altre = slow.defender_other_antivirus.trimmed();
    if (estat_defender == DEFENDER_OTHER_ANTIVIRUS && !altre.isEmpty()) {
        // Another antivirus protects the PC: Defender being off is expected.
        if (slow.firewall == true) {
            estat.security = {QStringLiteral("BÉ"), altre + QStringLiteral(" + Firewall"), NivellEstat::OK};
        } else if (slow.firewall == false) {
            estat.security = {QStringLiteral("ATENCIÓ"), altre + QStringLiteral(" · Firewall REVISAR"),
                              NivellEstat::ATENCIO};
        } else {
            estat.security = {QStringLiteral("INCOMPLET"), altre + QStringLiteral(" · Firewall ?"),
                              NivellEstat::INFO};
        }
    } else if (slow.defender == true && slow.firewall == true) {
        estat.security = {QStringLiteral("BÉ"), QStringLiteral("Defender + Firewall"), NivellEstat::OK};
    } else if (estat_defender == DEFENDER_REALTIME_OFF || estat_defender == DEFENDER_SERVICE_STOPPED ||
               estat_defender == DEFENDER_DISABLED || slow.firewall == false) {
        estat.security = {
            QStringLiteral("ATENCIÓ"),
            QStringLiteral("Defender: ") + detall + QStringLiteral(" · ") + text_tallafoc(slow.firewall),
            NivellEstat::ATENCIO};
    } else if (estat_defender == DEFENDER_STARTING) {
        estat.security = {QStringLiteral("INCOMPLET"), QStringLiteral("Defender: pendent de confirmar"),
                          NivellEstat::INFO};
    } else if (estat_defender == DEFENDER_PASSIVE) {
        estat.security = {
            QStringLiteral("VIGILAR"),
            QStringLiteral("Defender en mode passiu · ") +
                (slow.firewall == true ? QStringLiteral("Firewall BÉ") : QStringLiteral("Firewall ?")),
            NivellEstat::VIGILAR};
    } else {
        estat.security = {QStringLiteral("INCOMPLET"), QStringLiteral("Defender: ") + detall,
                          NivellEstat::INFO};
    }

    if (slow.time_sync == true) {
        estat.time = {QStringLiteral("BÉ"), QStringLiteral("Windows sincronitzat"), NivellEstat::OK};
    } else if (slow.time_sync == false) {
        estat.time = {QStringLiteral("VIGILAR"), QStringLiteral("hora no sincronitzada"),
                      NivellEstat::VIGILAR};
    } else {
        estat.time = {QStringLiteral("INCOMPLET"), QStringLiteral("sense lectura"), NivellEstat::INFO};
    }

    if (slow.pending_reboot == true) {
        estat.updates = {QStringLiteral("VIGILAR"), QStringLiteral("Windows té un reinici pendent"),
                         NivellEstat::VIGILAR};
    } else if (slow.pending_reboot == false) {
        estat.updates = {QStringLiteral("BÉ"), QStringLiteral("cap reinici pendent"), NivellEstat::OK};
    } else {
        estat.updates = {QStringLiteral("INCOMPLET"), QStringLiteral("sense lectura"), NivellEstat::INFO};
    }

    if (!slow.bitlocker || slow.bitlocker->trimmed().isEmpty()) {
        estat.bitlocker = {QStringLiteral("SENSE DADA"), QStringLiteral("BitLocker no informat"),
                           NivellEstat::INFO};
    } else {
        const QString cru = slow.bitlocker->trimmed();
        const QString baix = cru.toLower();
        if (_dash_bitlocker_off(cru)) {
            estat.bitlocker = {QStringLiteral("VIGILAR"),
                               xifrat_complet(baix) ? QStringLiteral("xifrat complet · protecció OFF")
                                                    : QStringLiteral("protecció OFF"),
                               NivellEstat::VIGILAR};
        } else if (baix.contains(QStringLiteral("protecció on")) ||
                   baix.contains(QStringLiteral("proteccio on")) ||
                   baix.contains(QStringLiteral("protection on"))) {
            estat.bitlocker = {QStringLiteral("BÉ"), QStringLiteral("protecció activa"), NivellEstat::OK};
        } else {
            // Cut at a word, never inside a mask mark, and masked whole before the cut.
            estat.bitlocker = {QStringLiteral("INCOMPLET"), emmascarar_secrets_a_paraula(cru, 48),
                               NivellEstat::INFO};
        }
    }

    if (slow.device_errors && *slow.device_errors == 0) {
        estat.devices = {QStringLiteral("BÉ"), QStringLiteral("cap codi d'error"), NivellEstat::OK};
    } else if (slow.device_errors && *slow.device_errors > 0) {
        estat.devices = {QStringLiteral("VIGILAR"),
                         QStringLiteral("%1 dispositiu(s) amb codi d'error").arg(*slow.device_errors),
                         NivellEstat::VIGILAR};
    } else {
        estat.devices = {QStringLiteral("INCOMPLET"), QStringLiteral("sense lectura"), NivellEstat::INFO};
    }
}

EstatRapidPrincipal _main_quick_status_windows() {
    EstatRapidPrincipal estat;
    bool facilitat = false;
    try {
        facilitat = plataforma::SistemaInfo::actual().disponible();
    } catch (const std::exception&) {
        facilitat = false;
    }
    if (facilitat) _main_aplicar_bateria_xarxa(estat);

    const CasellaEstat integritat = _main_integrity_last_status();
    estat.integrity.value = integritat.value.isEmpty() ? QStringLiteral("—") : integritat.value;
    estat.integrity.detail = integritat.detail;
    estat.integrity.level = integritat.level;

    // Off Windows the slow snapshot is its starting values at once; judged, they read as
    // incomplete rather than as a check that never ends.
    _main_aplicar_instantania_lenta(_dash_slow_status_windows(), estat);
    return estat;
}

}  // namespace vardel
