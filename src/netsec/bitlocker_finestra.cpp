#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "comu/ajudants_windows.h"
#include "comu/estils.h"
#include "comu/finestra_modul.h"
#include "comu/ginys.h"
#include "comu/lector_windows.h"
#include "comu/missatges.h"
#include "comu/nucli_executor.h"
#include "comu/parts_lectura.h"
#include "comu/text.h"
#include "comu/valors.h"
#include "netsec/bitlocker.h"
#include "netsec/obridors.h"
#include "plataforma/entorn.h"
#include "plataforma/shell.h"

namespace vardel {

namespace {

const QString GUIO = QStringLiteral("—");

// Fields are masked one by one as they are read, but a line that joins them is masked again as
// shown: two fields may each hold part of one password.
QString segur(const QString& text) {
    return emmascarar_secrets(text);
}

bool es_c(const VolumBitLocker& v) {
    return v.mount.toUpper().startsWith(QStringLiteral("C:"));
}

int compta_proteccio(const LecturaBitLocker& l, bool activa) {
    int n = 0;
    for (const VolumBitLocker& v : l.volumes) {
        const QString p = v.protection.trimmed().toLower();
        n += activa ? (p == u"on" || p == u"1") : (p == u"off" || p == u"0");
    }
    return n;
}

std::vector<ValorTargeta> valors_targetes(const LecturaBitLocker& l) {
    if (l.cal_administrador) {
        const ValorTargeta amagat{GUIO, QStringLiteral("cal administrador")};
        return {amagat, amagat, amagat, amagat};
    }
    if (l.volumes.empty() && !l.errors.isEmpty()) return std::vector<ValorTargeta>(4, targeta_no_llegida());
    ValorTargeta disc{GUIO, QStringLiteral("C: no informat")};
    for (const VolumBitLocker& v : l.volumes) {
        if (!es_c(v)) continue;
        disc = {_bitlocker_protection_text(v.protection),
                _bitlocker_percentage_text(v.percentage) + QStringLiteral(" · ") +
                    _bitlocker_volume_text(v.volume_status) + QStringLiteral(" · protectors: ") +
                    (v.protectors.isEmpty() ? QStringLiteral("sense tipus informat") : v.protectors)};
        break;
    }
    return {{QString::number(l.volumes.size()), QStringLiteral("volums informats")},
            {QString::number(compta_proteccio(l, true)), QStringLiteral("protecció BitLocker activa")},
            {QString::number(compta_proteccio(l, false)), QStringLiteral("protecció suspesa o aturada")},
            disc};
}

std::vector<FilaTaula> files(const LecturaBitLocker& l, const QStringList&) {
    std::vector<FilaTaula> sortida;
    for (std::size_t i = 0; i < l.volumes.size(); ++i) {
        const VolumBitLocker& v = l.volumes[i];
        FilaTaula f;
        f.valors = {v.criterion,
                    o_guio(v.mount),
                    o_guio(v.volume_type),
                    _bitlocker_protection_text(v.protection),
                    _bitlocker_volume_text(v.volume_status),
                    _bitlocker_percentage_text(v.percentage),
                    o_guio(v.method),
                    o_guio(v.protectors),
                    o_guio(v.lock)};
        for (QString& valor : f.valors) valor = segur(valor);
        f.registre = static_cast<int>(i);
        sortida.push_back(std::move(f));
    }
    return sortida;
}

std::optional<DetallModul> detall(const LecturaBitLocker& l, int registre) {
    if (registre < 0 || registre >= static_cast<int>(l.volumes.size())) return std::nullopt;
    const VolumBitLocker& v = l.volumes[static_cast<std::size_t>(registre)];
    const auto [explicacio, passos] = _explicacio_bitlocker_vardel(v);
    DetallModul det;
    det.titol = QStringLiteral("Vardel - Detall BitLocker");
    det.capcalera = QStringLiteral("DETALL BITLOCKER — NOMÉS LECTURA");
    det.mida = {980, 650};
    det.linies = QStringList{QStringLiteral("CRITERI VARDEL: ") + v.criterion,
                             QString(),
                             QStringLiteral("VOLUM: ") + o_guio(v.mount),
                             QStringLiteral("TIPUS: ") + o_guio(v.volume_type),
                             QStringLiteral("PROTECCIÓ: ") + _bitlocker_protection_text(v.protection),
                             QStringLiteral("ESTAT XIFRAT: ") + _bitlocker_volume_text(v.volume_status),
                             QStringLiteral("PERCENTATGE XIFRAT: ") + _bitlocker_percentage_text(v.percentage),
                             QStringLiteral("MÈTODE: ") + o_guio(v.method),
                             QStringLiteral("BLOQUEIG: ") + o_guio(v.lock),
                             QStringLiteral("DESBLOQUEIG AUTOMÀTIC: ") + _bool_cat(v.auto_unlock),
                             QStringLiteral("TIPUS DE PROTECTOR: ") + o_guio(v.protectors),
                             QString(),
                             QStringLiteral("QUÈ VOL DIR:"),
                             explicacio,
                             QString(),
                             QStringLiteral("COM ARREGLAR-HO / QUÈ FER:")};
    for (int i = 0; i < passos.size(); ++i) det.linies << QString::number(i + 1) + QStringLiteral(". ") + passos[i];
    det.linies << QString() << QStringLiteral("IMPORTANT:")
               << QStringLiteral("Un volum pot continuar 100% xifrat i, alhora, tenir la protecció suspesa. Vardel no "
                                 "reactiva, suspèn ni desxifra BitLocker automàticament.")
               << QString()
               << QStringLiteral("Per intentar saber per què s'ha suspès, utilitza «Esdeveniments BitLocker». Si "
                                 "Windows no ho ha registrat, Vardel no inventarà una causa.")
               << QString()
               << QStringLiteral("REGISTRE WINDOWS: només lectura; Vardel no hi escriu per solucionar BitLocker.");
    det.linies = segur(det.linies.join(u'\n')).split(u'\n');
    det.botons = {{QStringLiteral("Obrir BitLocker de Windows"),
                   [](QWidget* finestra) { obrir_configuracio_bitlocker_vardel(finestra); }}};
    return det;
}

// Why the event logs were not read, or not all of them: the event script's own errors, or
// the reading's when it could not run at all.
QStringList motius_esdeveniments(const LecturaBitLocker& l) {
    static const QString prefix = QStringLiteral("Esdeveniments BitLocker: ");
    QStringList motius;
    for (const QString& e : l.errors) {
        if (e.startsWith(prefix))
            motius << e.mid(prefix.size());
        else if (e == NOMES_WINDOWS)
            motius << e;
    }
    return motius;
}

QString text_esdeveniments(const LecturaBitLocker& l) {
    const QStringList motius = motius_esdeveniments(l);
    QStringList s;
    if (!motius.isEmpty()) {
        // No log read is no evidence that nothing happened.
        QStringList avis{l.events.empty()
                             ? QStringLiteral("No s'han pogut llegir els logs BitLocker: Vardel no pot "
                                              "dir si hi ha esdeveniments recents.")
                             : QStringLiteral("Alguns logs BitLocker no s'han pogut llegir:")};
        for (const QString& m : motius) avis << QStringLiteral("• ") + m;
        // Not masked here: the whole text is, where it is shown, so reasons side by side that
        // hold the halves of one password are caught with everything else.
        s << avis;
        if (l.events.empty()) return s.join(u'\n');
        s << QString();
    } else if (l.events.empty()) {
        return QStringLiteral("No s'han trobat esdeveniments BitLocker recents en els logs consultats.");
    }
    for (const EsdevenimentBitLocker& e : l.events) {
        QString hora = text_hora_local(e.time);
        if (hora == GUIO) hora = o_guio(e.time_raw);
        s << hora + QStringLiteral(" · ID ") + (e.id == 0 ? GUIO : QString::number(e.id)) + QStringLiteral(" · ") +
                 o_guio(e.level)
          << QStringLiteral("Log: ") + o_guio(e.log)
          << (e.message.isEmpty() ? QStringLiteral("(sense missatge)") : e.message) << QString()
          << QString(72, u'-') << QString();
    }
    return s.join(u'\n');
}

const QString TEXT_LECTURA = QStringLiteral("Llegint BitLocker i esdeveniments recents...");

// `llegit`: a reading has ended; before that no log was read, which is no "none found".
void obrir_esdeveniments(FinestraModul& f, bool llegit) {
    QWidget* w = finestra_secundaria(&f, QStringLiteral("Vardel - Esdeveniments BitLocker"), {1100, 720});
    auto* d = new QVBoxLayout(w);
    d->setContentsMargins(18, 16, 18, 14);
    d->setSpacing(8);
    d->addWidget(etiqueta_vardel(QStringLiteral("ESDEVENIMENTS BITLOCKER — NOMÉS LECTURA"),
                                 QStringLiteral("Title.TLabel"), w));
    d->addWidget(etiqueta_llarga(QStringLiteral("Últims esdeveniments trobats als logs BitLocker durant 30 dies. Vardel "
                                                "no mostra claus de recuperació."),
                                 QStringLiteral("Subtitle.TLabel"), w));
    const QString contingut = llegit       ? segur(text_esdeveniments(f.resultat<LecturaBitLocker>()))
                              : f.ocupat() ? TEXT_LECTURA
                                           : QStringLiteral("La lectura s'ha aturat amb un error.");
    QPlainTextEdit* text = text_informe(w, contingut, 12);
    text->setObjectName(QStringLiteral("esdeveniments_bitlocker"));
    d->addWidget(text, 1);
    auto* baix = new QHBoxLayout;
    baix->addStretch(1);
    baix->addWidget(boto_tancar(w));
    d->addLayout(baix);
    w->show();
}

const QString CLAU_VOLUMS = QStringLiteral("Volums BitLocker");
const QString CLAU_ESDEVENIMENTS = QStringLiteral("Esdeveniments BitLocker");

// A reason both queries share is said once.
QStringList motius(const LecturaBitLocker& l) {
    static const PartsLectura parts{{{CLAU_VOLUMS, QStringLiteral("els volums")},
                                     {CLAU_ESDEVENIMENTS, QStringLiteral("els esdeveniments")}},
                                    QStringLiteral(" de BitLocker")};
    return motius_per_parts(l.errors, parts);
}

bool part_fallida(const LecturaBitLocker& l, const QString& clau) {
    for (const QString& e : l.errors) {
        if (e.startsWith(error_de_part(clau, {}))) return true;
    }
    return false;
}

bool no_ha_llegit_res(const LecturaBitLocker& l) {
    if (!l.volumes.empty() || !l.events.empty() || l.cal_administrador || l.sense_bitlocker) return false;
    // An error of no part stopped the whole reading.
    bool de_tota = false;
    for (const QString& e : l.errors)
        de_tota = de_tota || (!e.startsWith(error_de_part(CLAU_VOLUMS, {})) &&
                              !e.startsWith(error_de_part(CLAU_ESDEVENIMENTS, {})));
    return de_tota || (part_fallida(l, CLAU_VOLUMS) && part_fallida(l, CLAU_ESDEVENIMENTS));
}

QString estat_final(const LecturaBitLocker& l) {
    QStringList parts;
    if (l.cal_administrador)
        parts << QStringLiteral("INFO INCOMPLETA · cal administrador: Windows només mostra els volums BitLocker a un "
                                "administrador.");
    if (!l.errors.isEmpty()) {
        const QString errors = motius(l).join(QStringLiteral(" · "));
        if (parts.isEmpty()) return QStringLiteral("Lectura parcial · ") + errors;
        parts << errors;
    }
    if (!parts.isEmpty()) return parts.join(QStringLiteral(" · "));
    const QString events = l.events_limitats
                               ? QStringLiteral(
                                     "els %1 esdeveniments més recents (el límit de la lectura; n'hi pot "
                                     "haver més).")
                                     .arg(l.events.size())
                               : QStringLiteral("%1 esdeveniment(s) recents.").arg(l.events.size());
    if (l.sense_bitlocker)
        return QStringLiteral(
                   "Lectura acabada · Aquest Windows no té BitLocker (Get-BitLockerVolume no existeix) · ") +
               events;
    return QStringLiteral("Lectura acabada · %1 volum(s) · ").arg(l.volumes.size()) + events;
}

}  // namespace

bool obrir_configuracio_bitlocker_vardel(QWidget* parent) {
    if (!plataforma::Entorn::actual().es_windows()) {
        if (parent != nullptr) missatge_info(parent, QStringLiteral("Vardel"), NOMES_WINDOWS);
        return false;
    }
    std::string error;
    if (plataforma::Shell::actual().obrir_predeterminat("ms-settings:deviceencryption", error)) return true;
    const std::string control = resoldre_programa(QStringLiteral("control.exe"));
    if (!control.empty()) {
        const plataforma::ResultatShell r =
            plataforma::Shell::actual().executar("open", control, "/name Microsoft.BitLockerDriveEncryption");
        if (r.cridat && r.codi > 32) return true;
        if (!r.error.empty()) error = r.error;
    }
    avisar_obertura_fallida_vardel(parent, QStringLiteral("Vardel - BitLocker"),
                                   QStringLiteral("No s'ha pogut obrir la configuració de BitLocker"),
                                   qs(error));
    return false;
}

void obrir_bitlocker_windows(QWidget* parent, bool obrir_detall_sistema_automatic) {
    DescripcioModul<LecturaBitLocker> d;
    d.titol = QStringLiteral("Vardel - BitLocker");
    d.capcalera = QStringLiteral("BITLOCKER I XIFRAT — NOMÉS LECTURA");
    d.subtitol = QStringLiteral(
        "Vardel llegeix xifrat, protecció, tipus de protector i esdeveniments recents. No activa, desactiva ni suspèn "
        "BitLocker i no mostra claus de recuperació.");
    d.mida = {1450, 780};
    d.mida_minima = {1000, 600};
    d.nom_fil = QStringLiteral("VardelBitLocker");
    d.text_lectura = TEXT_LECTURA;
    d.targetes = {QStringLiteral("VOLUMS"), QStringLiteral("PROTEGITS"), QStringLiteral("SENSE PROTECCIÓ"),
                  QStringLiteral("DISC C:")};
    d.columnes = {{QStringLiteral("criteri"), QStringLiteral("Criteri Vardel"), 125, Alineacio::Centre},
                  {QStringLiteral("volum"), QStringLiteral("Volum"), 90, Alineacio::Centre},
                  {QStringLiteral("tipus"), QStringLiteral("Tipus"), 140, Alineacio::Esquerra},
                  {QStringLiteral("proteccio"), QStringLiteral("Protecció"), 170, Alineacio::Centre},
                  {QStringLiteral("xifrat"), QStringLiteral("Estat xifrat"), 170, Alineacio::Esquerra},
                  {QStringLiteral("percent"), QStringLiteral("%"), 70, Alineacio::Centre},
                  {QStringLiteral("metode"), QStringLiteral("Mètode"), 190, Alineacio::Esquerra},
                  {QStringLiteral("protectors"), QStringLiteral("Protectors"), 260, Alineacio::Esquerra},
                  {QStringLiteral("bloqueig"), QStringLiteral("Bloqueig"), 120, Alineacio::Centre}};
    d.text_seleccio_inicial = QStringLiteral("Selecciona un volum per veure el detall.");
    d.text_sense_seleccio = QStringLiteral("Selecciona primer un volum.");
    d.botons_seleccio = {{QStringLiteral("Esdeveniments BitLocker"),
                          [](FinestraModul& f) { obrir_esdeveniments(f, f.te_resultat()); }},
                         {QStringLiteral("Obrir BitLocker de Windows"),
                          [](FinestraModul& f) { obrir_configuracio_bitlocker_vardel(&f); }}};
    d.llegir = &llegir_bitlocker_windows;
    d.valors_targetes = [](const LecturaBitLocker& l) {
        std::vector<ValorTargeta> targetes = valors_targetes(l);
        for (ValorTargeta& t : targetes) t = {segur(t.valor), segur(t.detall)};
        return targetes;
    };
    d.files = &files;
    d.errors = [](const LecturaBitLocker& l) {
        QStringList e = motius(l);
        for (QString& t : e) t = segur(t);
        return e;
    };
    d.no_ha_llegit_res = &no_ha_llegit_res;
    d.estat_final = [](const LecturaBitLocker& l) { return segur(estat_final(l)); };
    d.text_seleccio = [](const LecturaBitLocker& l, int registre) {
        if (registre < 0 || registre >= static_cast<int>(l.volumes.size())) return QString();
        const VolumBitLocker& v = l.volumes[static_cast<std::size_t>(registre)];
        return segur(o_guio(v.mount) + QStringLiteral(" · ") + _bitlocker_protection_text(v.protection) +
                     QStringLiteral(" · ") + _bitlocker_volume_text(v.volume_status));
    };
    d.detall = &detall;
    // The system drive's detail opens by itself once, on the first repaint that has it.
    if (obrir_detall_sistema_automatic) {
        auto pendent = std::make_shared<bool>(true);
        d.en_pintat = [pendent](FinestraModul& f) {
            if (!*pendent) return;
            const auto& l = f.resultat<LecturaBitLocker>();
            TaulaVardel* taula = f.taula();
            int fila = -1;
            for (int i = 0; i < taula->nombre_files(); ++i) {
                const int r = taula->fila(i).registre;
                if (r >= 0 && r < static_cast<int>(l.volumes.size()) && es_c(l.volumes[static_cast<std::size_t>(r)]))
                    fila = i;
            }
            if (fila < 0) return;
            *pendent = false;
            taula->seleccionar_fila(fila);
            taula->setFocus();
            QTimer::singleShot(150, &f, [finestra = QPointer<FinestraModul>(&f)] {
                if (finestra) finestra->obrir_detall();
            });
        };
    }
    obrir_finestra_modul(parent, std::move(d));
}

}  // namespace vardel
