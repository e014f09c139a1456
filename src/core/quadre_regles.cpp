#include "core/quadre_regles.h"

#include <QStringList>
#include <algorithm>

#include "comu/estils.h"
#include "comu/format.h"
#include "comu/linies_detall.h"

namespace vardel {

namespace {

// The cards' detail lines: mixed-case keys, "Sí" / "No", "sense dada" for what was not read.
LiniesDetall linies_targeta() {
    return LiniesDetall(QStringLiteral("sense dada"));
}

LiniesDetall& si_no_quadre(LiniesDetall& l, const QString& clau, std::optional<bool> valor) {
    return l.si_no(clau, valor, QStringLiteral("Sí"), QStringLiteral("No"));
}

QString paraula_defender(const QString& estat) {
    if (estat == u"ACTIVE") return QStringLiteral("BÉ");
    if (estat == u"STARTING") return QStringLiteral("COMPROVANT");
    if (estat == u"PASSIVE") return QStringLiteral("MODE PASSIU");
    if (estat == u"REALTIME_OFF") return QStringLiteral("TEMPS REAL OFF");
    if (estat == u"SERVICE_STOPPED") return QStringLiteral("SERVEI ATURAT");
    if (estat == u"DISABLED") return QStringLiteral("DESACTIVAT");
    if (estat == u"OTHER_ANTIVIRUS") return QStringLiteral("ALTRE ANTIVIRUS");
    return QStringLiteral("sense dada");
}

QString estat_defender(const VistaLentaQuadre& slow) {
    const QString estat = slow.defender_state.trimmed().toUpper();
    return estat.isEmpty() ? QStringLiteral("NO_DATA") : estat;
}

bool disc_sa(const std::optional<QString>& salut) {
    return salut && !salut->isEmpty() && salut->trimmed().toLower() == u"healthy";
}

}  // namespace

LecturaTemperaturaQuadre lectura_temperatura_quadre(const LecturaTemperatura& lectura) {
    LecturaTemperaturaQuadre r;
    r.temperature = lectura.valor;
    r.temperature_source = lectura.text;
    if (!lectura.valor)
        r.temperature_error = lectura.text.isEmpty() ? QStringLiteral("sensor no llegit") : lectura.text;
    return r;
}

LecturaTemperaturaQuadre lectura_temperatura_quadre_fallada(const QString& error) {
    return {std::nullopt, QString(), error.isEmpty() ? QStringLiteral("sensor no llegit") : error};
}

void fusionar_temperatura(VistaLentaQuadre& slow, const LecturaTemperaturaQuadre& lectura) {
    slow.temperature = lectura.temperature;
    slow.temperature_source = lectura.temperature_source;
    slow.temperature_error = lectura.temperature_error;
}

void fusionar_lent(VistaLentaQuadre& slow, const InstantaniaLenta& lenta) {
    static_cast<InstantaniaLenta&>(slow) = lenta;
}

QString retallar_motiu_quadre(const QString& motiu) {
    if (motiu.size() <= 68) return motiu;
    return motiu.left(65) + QStringLiteral("...");
}

int comptar_cpu_alta(int anterior, std::optional<double> cpu) {
    if (!cpu || *cpu < 85) return 0;
    return anterior + 1;
}

EstatIndicador indicador_cpu(const InstantaniaViva& live) {
    return {live.cpu, QStringLiteral("càrrega actual")};
}

EstatIndicadorTemperatura indicador_temperatura(const VistaLentaQuadre& slow, bool temp_busy,
                                                bool temp_attempted) {
    EstatIndicadorTemperatura e;
    if (slow.temperature) {
        const double t = *slow.temperature;
        const QString font =
            slow.temperature_source.isEmpty() ? QStringLiteral("sensor") : slow.temperature_source;
        e.indicador = {std::clamp(t, 0.0, 100.0), decimal_1(t) + QStringLiteral(" °C · ") + font};
        e.boto_visible = false;
        e.boto_actiu = true;
        e.text_boto = QStringLiteral("TORNAR A LLEGIR");
        return e;
    }
    if (temp_busy) {
        e.indicador = {std::nullopt, QStringLiteral("comprovant sensor...")};
        e.boto_visible = true;
        e.boto_actiu = false;
        e.text_boto = QStringLiteral("COMPROVANT SENSOR...");
        return e;
    }
    QString motiu = slow.temperature_error;
    if (motiu.isEmpty()) motiu = slow.temperature_source;
    if (motiu.isEmpty()) motiu = QStringLiteral("sensor directe no disponible");
    motiu = retallar_motiu_quadre(motiu.trimmed());
    e.indicador = {std::nullopt, temp_attempted ? motiu : QStringLiteral("pendent de comprovació")};
    e.boto_visible = true;
    e.boto_actiu = true;
    e.text_boto = QStringLiteral("TORNAR A LLEGIR");
    return e;
}

EstatIndicador indicador_memoria(const InstantaniaViva& live) {
    return {live.ram, QStringLiteral("memòria utilitzada")};
}

EstatIndicador indicador_disc(const InstantaniaViva& live) {
    if (live.disk_free)
        return {live.disk_percent,
                bytes_humans(static_cast<double>(*live.disk_free)) + QStringLiteral(" lliures")};
    return {live.disk_percent, QStringLiteral("sense dades")};
}

EstatIndicador indicador_bateria(const InstantaniaViva& live) {
    if (!live.battery) return {std::nullopt, QStringLiteral("sense dada de bateria")};
    return {live.battery,
            live.plugged.value_or(false) ? QStringLiteral("endollat") : QStringLiteral("amb bateria")};
}

EstatTargeta targeta_xarxa(const InstantaniaViva& live) {
    // Interfaces that could not be read say nothing about the connection.
    if (live.net_error) {
        return {QStringLiteral("INCOMPLET"),
                QStringLiteral("No s'han pogut llegir les interfícies de xarxa."), QStringLiteral("INFO")};
    }
    if (live.net_active)
        return {QStringLiteral("CONNECTADA"),
                QStringLiteral("↓ ") + bytes_humans(live.net_down) + QStringLiteral("/s   ↑ ") +
                    bytes_humans(live.net_up) + QStringLiteral("/s\nInterfície IPv4 activa."),
                QStringLiteral("OK")};
    return {QStringLiteral("REVISAR"), QStringLiteral("No es veu cap interfície IPv4 activa."),
            QStringLiteral("VIGILAR")};
}

EstatTargeta targeta_seguretat(const VistaLentaQuadre& slow) {
    const QString estat = estat_defender(slow);
    const QString detall_defender =
        slow.defender_detail.isEmpty() ? QStringLiteral("sense dada") : slow.defender_detail;
    LiniesDetall linies = linies_targeta();
    linies.camp(QStringLiteral("Defender"), paraula_defender(estat))
        .linia(QStringLiteral("  ") + detall_defender)
        .si_no(QStringLiteral("Firewall"), slow.firewall, QStringLiteral("BÉ"), QStringLiteral("REVISAR"))
        .camp(QStringLiteral("BitLocker"), slow.bitlocker);
    const QString detall = linies.text();
    if (estat == u"REALTIME_OFF" || estat == u"SERVICE_STOPPED" || estat == u"DISABLED" ||
        slow.firewall == false)
        return {QStringLiteral("ATENCIÓ"), detall, QStringLiteral("ATENCIO")};
    if (estat == u"PASSIVE" || _dash_bitlocker_off(slow.bitlocker))
        return {QStringLiteral("VIGILAR"), detall, QStringLiteral("VIGILAR")};
    if (slow.defender == true && slow.firewall == true)
        return {QStringLiteral("BÉ"), detall, QStringLiteral("OK")};
    return {QStringLiteral("INCOMPLET"), detall, QStringLiteral("INFO")};
}

EstatTargeta targeta_windows(const VistaLentaQuadre& slow) {
    LiniesDetall linies = linies_targeta();
    si_no_quadre(linies, QStringLiteral("Reinici pendent"), slow.pending_reboot);
    si_no_quadre(linies, QStringLiteral("Hora sincronitzada"), slow.time_sync)
        .camp(QStringLiteral("Integritat"), QStringLiteral("no es força cap SFC automàtic."));
    const QString detall = linies.text();
    if (slow.pending_reboot == true || slow.time_sync == false)
        return {QStringLiteral("VIGILAR"), detall, QStringLiteral("VIGILAR")};
    if (slow.pending_reboot == false && slow.time_sync == true)
        return {QStringLiteral("BÉ"), detall, QStringLiteral("OK")};
    return {QStringLiteral("INCOMPLET"), detall, QStringLiteral("INFO")};
}

EstatTargeta targeta_maquinari(const VistaLentaQuadre& slow) {
    const bool te_salut = slow.disk_health && !slow.disk_health->isEmpty();
    LiniesDetall linies = linies_targeta();
    linies.camp(QStringLiteral("Salut disc"), slow.disk_health)
        .camp(QStringLiteral("Dispositius amb codi d'error"),
              slow.device_errors ? QString::number(*slow.device_errors) : QString())
        .camp(QStringLiteral("Temperatura"), slow.temperature
                                                 ? decimal_1(*slow.temperature) + QStringLiteral(" °C")
                                                 : QStringLiteral("sensor no exposat"));
    const QString detall = linies.text();
    if (te_salut && !disc_sa(slow.disk_health))
        return {QStringLiteral("ATENCIÓ"), detall, QStringLiteral("ATENCIO")};
    if (slow.device_errors && *slow.device_errors > 0)
        return {QStringLiteral("VIGILAR"), detall, QStringLiteral("VIGILAR")};
    if (te_salut && slow.device_errors) return {QStringLiteral("BÉ"), detall, QStringLiteral("OK")};
    return {QStringLiteral("INCOMPLET"), detall, QStringLiteral("INFO")};
}

QString color_targeta_quadre(const QString& nivell) {
    return color_nivell(nivell);
}

QString nivell_veredicte_quadre(NivellQuadre nivell) {
    switch (nivell) {
        case NivellQuadre::OK:
            return QStringLiteral("OK");
        case NivellQuadre::VIGILAR:
            return QStringLiteral("VIGILAR");
        case NivellQuadre::ATENCIO:
            return QStringLiteral("ATENCIO");
        case NivellQuadre::INCOMPLET:
            break;
    }
    return QStringLiteral("INFO");
}

}  // namespace vardel
