/*
 * Turns readings taken elsewhere into opinions for the quick solutions: each check gathers its
 * data, reduces it to counts or a state, and picks a criterion, a sentence for the user and a
 * detail text. Several readers come from the shared table behind lectors_diagnosi_vardel(), so its
 * slots have to be filled before those checks run; an empty slot ends in lector_absent. Where a
 * check has its own catch, the failure's text becomes part of the answer instead of travelling up.
 * seguretat_sospita builds on the answer of defender, and guia only looks up fixed texts by
 * identifier. Nothing is kept between calls.
 */
#include "quick/diagnosi_moduls.h"

#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <exception>

#include "comu/format.h"
#include "comu/reinici_pendent.h"
#include "comu/rellotge.h"
#include "comu/text.h"
#include "comu/treball.h"
#include "plataforma/entorn.h"
#include "quick/navegadors.h"

namespace vardel::diagnosi {

// Fills OpinioSolucio by position: criterion, opinion, detail. All three are QStrings, so swapping
// two arguments still compiles and only shows up as a wrong answer on screen.
OpinioSolucio resultat(const QString& criteri, const QString& opinio, const QString& detall) {
    return OpinioSolucio{criteri, opinio, detall};
}

// A reader that was never installed gives the incomplete criterion. That is kept apart from a
// reader that ran and threw, which arrencada, defender and neteja report as informative.
OpinioSolucio lector_absent(const QString& opinio) {
    return resultat(CRITERI_SOLUCIO_INCOMPLETA, opinio, LECTOR_DIAGNOSI_NO_DISPONIBLE);
}

namespace {

// The text of the failure being handled. Call only inside a catch block.
QString text_fallada() {
    // No exception is passed in: the text has to come from the one being handled at that moment,
    // which is how a catch (...) can still give a reason.
    return text_excepcio_actual();
}

}  // namespace

// Tallies the startup entries by their criterion and judges the totals. Two identifiers share it:
// "programa_arrenca_sol" gets the figures with advice and no verdict, while any other identifier
// goes through the limits at the end.
OpinioSolucio arrencada(std::string_view id) {
    const QString opinio_fallada = QStringLiteral("No he pogut llegir tota l'arrencada de Windows.");
    const auto& lector = lectors_diagnosi_vardel().arrencada;
    // Tested before the call, so that a slot nobody filled gives its own incomplete answer and
    // does not end up in the catch below as if a reading had failed.
    if (!lector) return lector_absent(opinio_fallada);
    ParellLectura<std::vector<EntradaArrencadaJutjada>> lectura;
    try {
        lectura = lector();
    } catch (...) {
        return resultat(CRITERI_SOLUCIO_INFORMATIU, opinio_fallada, text_fallada());
    }
    // An error discards whatever entries came with it. Judging a partial list could give the good
    // verdict just because the problematic entries were not reached.
    if (lectura.error) return resultat(CRITERI_SOLUCIO_INFORMATIU, opinio_fallada, *lectura.error);
    // An entry with some other criterion enters none of these three counts, though it is part of
    // the total. Five entries with 2 MANTENIR, 1 OPCIONAL, 1 REVISAR and one unknown word print 5,
    // 2, 1 and 1.
    int mantenir = 0, opcional = 0, revisar = 0;
    QStringList noms;
    for (const EntradaArrencadaJutjada& e : lectura.dades) {
        if (e.criteri == u"MANTENIR") {
            ++mantenir;
        } else if (e.criteri == u"OPCIONAL") {
            ++opcional;
        } else if (e.criteri == u"REVISAR") {
            ++revisar;
            // Names stop at eight but the count goes on, so the detail stays short and the limits
            // below still see every entry to review. A blank name becomes a dash, to keep its
            // place in the list.
            if (noms.size() < 8) noms.append(e.nom.trimmed().isEmpty() ? QStringLiteral("—") : e.nom);
        }
    }
    // Each arg() fills the lowest marker left, so the chain has to follow the order total,
    // MANTENIR, OPCIONAL, REVISAR.
    QString detall = QStringLiteral("Entrades detectades: %1\nMANTENIR: %2\nOPCIONAL: %3\nREVISAR: %4")
                         .arg(lectura.dades.size())
                         .arg(mantenir)
                         .arg(opcional)
                         .arg(revisar);
    // Names are joined on after the markers are filled, so a program whose name contains something
    // like %1 is shown as it is.
    if (!noms.isEmpty()) detall += QStringLiteral("\n\nPrimeres per revisar: ") + noms.join(u", ");
    // Has to come before the limits: this question is about one program, and the number of entries
    // says nothing about it.
    if (id == "programa_arrenca_sol")
        return resultat(CRITERI_SOLUCIO_INFORMATIU,
                        QStringLiteral("Windows té aquestes entrades d'arrencada. Jo buscaria el programa concret a la "
                                       "llista i només el desactivaria si no és MANTENIR."),
                        detall);
    // Entries marked MANTENIR do not weigh here. Four to review are enough alone; otherwise the
    // sum decides: 3 to review and 5 optional make 8 and give the watch verdict, 3 and 4 make 7
    // and fall through to the good one.
    if (revisar >= 4 || opcional + revisar >= 8)
        return resultat(CRITERI_SOLUCIO_VIGILAR,
                        QStringLiteral("Hi ha bastantes entrades no imprescindibles o pendents de revisar. Jo entraria a "
                                       "Arrencada Windows i les miraria una per una; no les desactivaria en bloc."),
                        detall);
    return resultat(CRITERI_SOLUCIO_BE,
                    QStringLiteral("No veig una quantitat exagerada d'entrades problemàtiques. Si l'arrencada continua "
                                   "lenta, miraria els temps d'arrencada i els processos abans de tocar res."),
                    detall);
}

// Maps the state word of the Defender reader to a criterion. The call can hold its caller for 8
// seconds: a first answer other than ACTIVE is followed by a wait and a second reading, and the
// second one stands whatever it says.
OpinioSolucio defender() {
    const QString opinio_fallada = QStringLiteral("No he pogut confirmar l'estat de Defender.");
    const auto& lector = lectors_diagnosi_vardel().defender;
    if (!lector) return lector_absent(opinio_fallada);
    LecturaDefenderDiagnosi lectura;
    try {
        lectura = lector();
        // A doubtful first answer is asked again before anything is said about it.
        if (lectura.state.trimmed().toUpper() != u"ACTIVE") {
            // The wait goes through the current Rellotge and sits inside the try. If the second
            // reading throws, the first answer is dropped too and the check reports the failure.
            Rellotge::actual().dormir(std::chrono::milliseconds(8000));
            lectura = lector();
        }
    } catch (...) {
        return resultat(CRITERI_SOLUCIO_INFORMATIU, opinio_fallada, text_fallada());
    }
    // Same trimming and upper-casing as in the test before the second reading, so " active" counts
    // as ACTIVE in both places. An empty state becomes NO_DATA, which matches no case below and
    // ends in the informative answer.
    QString estat = lectura.state.trimmed().toUpper();
    if (estat.isEmpty()) estat = QStringLiteral("NO_DATA");
    const QString detall = lectura.detail.trimmed().isEmpty() ? QStringLiteral("sense dada") : lectura.detail;
    if (estat == u"ACTIVE")
        return resultat(CRITERI_SOLUCIO_BE,
                        QStringLiteral("Defender apareix actiu i amb protecció en temps real. Jo ho deixaria així."),
                        detall);
    if (estat == u"PASSIVE")
        return resultat(CRITERI_SOLUCIO_VIGILAR,
                        QStringLiteral("Defender està en mode passiu. Pot ser normal si hi ha un altre antivirus actiu; "
                                       "jo ho confirmaria al mòdul Seguretat."),
                        detall);
    // Just these three words count as a confirmed problem, and the state is put in front of the
    // detail. An unknown word falls through to the informative answer, so a new bad state has no
    // effect until it is listed here.
    if (estat == u"REALTIME_OFF" || estat == u"SERVICE_STOPPED" || estat == u"DISABLED")
        return resultat(CRITERI_SOLUCIO_PROBLEMA,
                        QStringLiteral("Aquí sí que entraria a Seguretat: Vardel ha confirmat que Defender no està en "
                                       "estat normal."),
                        QStringLiteral("Estat: ") + estat + u'\n' + detall);
    return resultat(CRITERI_SOLUCIO_INFORMATIU,
                    QStringLiteral("No tinc prou dades per acusar Defender de cap problema. Jo ho revisaria, però no "
                                   "tocaria res encara."),
                    detall);
}

// Runs the whole defender check, its possible 8-second wait included, and then adapts the answer.
// The sentence is replaced only under the good criterion, because an active antivirus says nothing
// about one particular file; under other criteria the wording of defender stays.
OpinioSolucio seguretat_sospita() {
    OpinioSolucio r = defender();
    if (r.criteri.isEmpty()) r.criteri = CRITERI_SOLUCIO_INFORMATIU;
    if (r.criteri == CRITERI_SOLUCIO_BE)
        r.opinio = QStringLiteral(
            "Defender està actiu en aquesta comprovació, però això no converteix automàticament un fitxer, correu o web "
            "en segurs. Si el dubte és concret, jo no l'obriria fins revisar-lo.");
    // Appended whatever the criterion, after the detail of defender, so the state or failure text
    // it gave is still there to read.
    r.detall += QStringLiteral("\n\nVardel no ha executat ni obert cap fitxer sospitós.");
    return r;
}

// The pending flag has three readings: yes, no and not known. Comparing it with true and then with
// false lets the unknown case pass both tests and reach the last return, which gives the reason
// for the gap.
OpinioSolucio reinici_pendent() {
    const QString opinio_fallada = QStringLiteral("No he pogut confirmar si Windows té un reinici pendent.");
    ParellLectura<EstatReiniciPendent> lectura;
    try {
        lectura = llegir_reinici_pendent_windows();
    } catch (...) {
        return resultat(CRITERI_SOLUCIO_INFORMATIU, opinio_fallada, text_fallada());
    }
    const EstatReiniciPendent& e = lectura.dades;
    // One positive sign is enough. lectura.error is not looked at here, since a failure elsewhere
    // in the reading does not undo an indicator that was found.
    if (e.pending == true) {
        QStringList linies{QStringLiteral("Reinici pendent detectat: SÍ.")};
        if (!e.signals.isEmpty()) {
            linies.append(QStringLiteral("Indicadors trobats:"));
            for (const QString& s : e.signals) linies.append(QStringLiteral("• ") + s);
        }
        // Only the number of pending file operations is shown, not their paths, and the line is
        // left out when there are none.
        if (!e.pending_file_operations.empty())
            linies.append(QStringLiteral("PendingFileRenameOperations: %1 operació(ns).")
                              .arg(e.pending_file_operations.size()));
        return resultat(CRITERI_SOLUCIO_VIGILAR,
                        QStringLiteral("Windows manté almenys un indicador real de reinici pendent. Obriria el detall per "
                                       "veure què el demana; després reiniciaria quan et vagi bé i Vardel ho tornaria a "
                                       "comprovar."),
                        linies.join(u'\n'));
    }
    // Needs an explicit false. Writing !e.pending would ask whether there is a value at all, and
    // so would turn the unknown case into the good verdict.
    if (e.pending == false)
        return resultat(CRITERI_SOLUCIO_BE,
                        QStringLiteral("Vardel ha pogut fer les comprovacions habituals i ara mateix no detecta cap "
                                       "reinici pendent. Jo ho deixaria així."),
                        QStringLiteral("Reinici pendent detectat: NO."));
    // Picks the most specific reason on hand: the errors of the single checks, then the general
    // error if it is not blank, then a fixed sentence.
    QString detall;
    if (!e.read_errors.isEmpty())
        detall = e.read_errors.join(u'\n');
    else if (lectura.error && !lectura.error->trimmed().isEmpty())
        detall = *lectura.error;
    else
        detall = QStringLiteral("Sense dades suficients.");
    return resultat(CRITERI_SOLUCIO_INFORMATIU,
                    QStringLiteral("No he pogut completar la comprovació del reinici pendent. No ho donaré per resolt "
                                   "només perquè falti una lectura."),
                    detall);
}

// 250 × 1,048,576 bytes. The comparison in neteja is strict, so exactly this amount already counts
// as worth cleaning.
constexpr long long POCA_NETEJA_BYTES = 262'144'000;  // 250 MiB
// Limits the reasons quoted for each location, so one folder full of unreadable items does not
// flood the detail. The rest is given as a number.
constexpr qsizetype MOTIUS_PER_UBICACIO = 3;

// Adds up the old temporary files location by location and judges the bytes. Only authorised rows
// enter the totals; the others are just reported. The verdicts go from least known to most: no
// rows, none authorised, 0 bytes, little, more. Each one relies on the earlier ones having
// returned. The identifier changes the detail only, never the criterion.
OpinioSolucio neteja(std::string_view id) {
    const QString opinio_fallada =
        QStringLiteral("No he pogut completar la previsualització de restes. No s'ha esborrat res.");
    const auto& lector = lectors_diagnosi_vardel().neteja;
    if (!lector) return lector_absent(opinio_fallada);
    std::vector<FilaNetejaDiagnosi> files;
    try {
        // The heading built further down tells the user ">30 dies", so this number and that text
        // have to change together.
        files = lector(30);
    } catch (...) {
        return resultat(CRITERI_SOLUCIO_INFORMATIU, opinio_fallada, text_fallada());
    }
    long long fitxers = 0, bytes = 0, errors = 0, protegides = 0, autoritzades = 0;
    QStringList ubicacions;
    QStringList refusades;
    // Locations whose own folder could not be read, and why each item could not be.
    QStringList no_llegides;
    QStringList motius;
    for (const FilaNetejaDiagnosi& f : files) {
        if (f.is_protected) ++protegides;
        // Runs before the authorisation test, so an unreadable location is named whether it is
        // authorised or not. Protected locations are left out, as they only add to their own
        // count.
        if (!f.is_protected && !f.readable) {
            no_llegides.append(f.name);
            motius.append(QStringLiteral("• ") + f.name + QStringLiteral(": ") + f.message.trimmed());
        }
        if (!f.authorized) {
            // Kept for the case where no location at all is authorised. If at least one is, these
            // messages do not appear in the answer.
            if (!f.is_protected && !f.message.trimmed().isEmpty())
                refusades.append(QStringLiteral("• ") + f.name + QStringLiteral(": ") + f.message.trimmed());
            continue;
        }
        ++autoritzades;
        // The number of files may be missing. It then adds 0 here and is shown as 0 in the line of
        // the location, while its bytes still count.
        fitxers += f.files.value_or(0);
        bytes += f.bytes;
        errors += f.errors;
        ubicacions.append(QStringLiteral("• %1: %2 fitxers · %3")
                              .arg(f.name)
                              .arg(f.files.value_or(0))
                              .arg(bytes_humans(static_cast<double>(f.bytes))));
        // An unreadable location that is not protected already put its message in motius above;
        // stopping here keeps it from being listed twice.
        if (f.errors <= 0 || !f.readable) continue;
        // Errors were counted but no single reason was kept, so the general message of the
        // location stands in for them if it has one.
        if (f.read_errors.isEmpty()) {
            if (!f.message.trimmed().isEmpty())
                motius.append(QStringLiteral("• ") + f.name + QStringLiteral(": ") + f.message.trimmed());
            continue;
        }
        // Example: 5 errors with 4 reasons quote 3 of them and then say 5 - 3 = 2 more. The
        // remainder comes from f.errors and not from the list, which may hold fewer reasons than
        // there were errors. With 2 errors and 2 reasons both are quoted and no remainder line
        // follows.
        const qsizetype mostrats = std::min<qsizetype>(f.read_errors.size(), MOTIUS_PER_UBICACIO);
        for (qsizetype i = 0; i < mostrats; ++i)
            motius.append(QStringLiteral("• ") + f.name + QStringLiteral(": ") + f.read_errors[i]);
        if (f.errors > mostrats)
            motius.append(QStringLiteral("• %1: %2 element(s) més no s'han pogut llegir.")
                              .arg(f.name)
                              .arg(f.errors - mostrats));
    }
    QStringList linies{QStringLiteral("NETEJA CONTROLADA (>30 dies):"),
                       QStringLiteral("Fitxers candidats en rutes autoritzades: %1").arg(fitxers),
                       QStringLiteral("Espai potencial: ") + bytes_humans(static_cast<double>(bytes)),
                       QStringLiteral("Ubicacions protegides/no netejables aquí: %1").arg(protegides),
                       QStringLiteral("Errors de lectura: %1").arg(errors), QString()};
    linies += ubicacions;
    // Adds general advice for the question of what may be deleted. The figures and the verdict are
    // the same as for the other identifier.
    if (id == "que_puc_esborrar") {
        linies.append(QString());
        linies.append(QStringLiteral("MIRAR ABANS: Descàrregues, vídeos, ZIP, duplicats i carpetes personals."));
        linies.append(
            QStringLiteral("NO TOCAR A MÀ: Windows, Program Files, controladors, registre i rutes desconegudes."));
    }
    // What could not be read is said with the figures, whatever they come to.
    if (!motius.isEmpty()) {
        linies.append(QString());
        linies.append(QStringLiteral("NO S'HA POGUT LLEGIR:"));
        linies += motius;
    }
    // Joined before the verdict is chosen, so the returns that follow a real measurement share the
    // same figures and the same list of unread items.
    const QString detall = linies.join(u'\n');
    const QString total = bytes_humans(static_cast<double>(bytes));
    const QString noms_no_llegides = no_llegides.join(QStringLiteral(", "));
    // No location measured: 0 bytes there is no finding.
    if (files.empty())
        return resultat(CRITERI_SOLUCIO_INFORMATIU, opinio_fallada,
                        QStringLiteral("Vardel no ha pogut llistar les ubicacions temporals."));
    // With nothing authorised the totals are 0 because nothing was added up. The refusal messages
    // are shown in place of those zeros.
    if (autoritzades == 0)
        return resultat(CRITERI_SOLUCIO_INFORMATIU, opinio_fallada,
                        QStringLiteral("Cap ubicació temporal autoritzada s'ha pogut mesurar.") +
                            (refusades.isEmpty() ? QString() : u'\n' + refusades.join(u'\n')));
    // Zero bytes has three meanings, tried in turn: a whole location was unreadable, single items
    // were unreadable, or there was nothing old to find. Only the last earns the good criterion.
    if (bytes <= 0) {
        // Nothing found where nothing could be read is not a clean result.
        if (!no_llegides.isEmpty())
            return resultat(
                CRITERI_SOLUCIO_INFORMATIU,
                QStringLiteral("No he pogut llegir %1, així que no puc dir que no hi hagi temporals antics "
                               "per netejar. No s'ha esborrat res.")
                    .arg(noms_no_llegides),
                detall);
        if (errors > 0)
            return resultat(
                CRITERI_SOLUCIO_INFORMATIU,
                QStringLiteral(
                    "No he trobat espai antic, però Vardel no ha pogut llegir %1 element(s) de les "
                    "rutes temporals: no puc dir que no hi hagi res a netejar.")
                    .arg(errors),
                detall);
        return resultat(CRITERI_SOLUCIO_BE,
                        QStringLiteral("Jo no netejaria per netejar. Vardel no ha trobat espai antic en les rutes "
                                       "temporals autoritzades."),
                        detall);
    }
    // What was found is there; what could not be read may add to it.
    const QString i_mes =
        no_llegides.isEmpty()
            ? QString()
            : QStringLiteral(" No he pogut llegir %1: hi pot haver més espai antic del que dic.")
                  .arg(noms_no_llegides);
    // 262,143,999 bytes end here and 262,144,000 go on to the watch verdict. The total is put into
    // the sentence before i_mes is added, so a percent sign in the name of a location is not taken
    // for a marker.
    if (bytes < POCA_NETEJA_BYTES)
        return resultat(
            CRITERI_SOLUCIO_INFORMATIU,
            QStringLiteral("Hi ha %1 de temporals antics que es podrien netejar. És poca cosa; jo només ho "
                           "faria si vols fer manteniment.")
                    .arg(total) +
                i_mes,
            detall);
    return resultat(
        CRITERI_SOLUCIO_VIGILAR,
        QStringLiteral("He trobat %1 en temporals antics dins de rutes autoritzades. Jo començaria per aquí, "
                       "amb la neteja controlada; no tocaria Descàrregues ni carpetes personals a cegues.")
                .arg(total) +
            i_mes,
        detall);
}

// Two facts decide the answer: whether the reading reported an error and how many events came. An
// error is incomplete with or without events; events without an error are informative, since they
// may have nothing to do with what the user notices; only no error and no events is good.
OpinioSolucio errors_windows() {
    const QString opinio_fallada = QStringLiteral("No he pogut fer la lectura ràpida d'Errors Windows.");
    const auto& lector = lectors_diagnosi_vardel().errors_windows;
    if (!lector) return lector_absent(opinio_fallada);
    ParellLectura<RecompteErrorsDiagnosi> lectura;
    try {
        // The texts below speak of the last 24 hours, so they have to stay in step with what is
        // asked for here.
        lectura = lector(1, 120);
    } catch (...) {
        // Incomplete here, where the other checks of this file say informative: a throw is treated
        // like an error that the reader returns.
        return resultat(CRITERI_SOLUCIO_INCOMPLETA, opinio_fallada, text_fallada());
    }
    const int events = lectura.dades.events;
    // A reading that failed is incomplete, whatever it counted before it failed.
    if (lectura.error && events <= 0)
        return resultat(
            CRITERI_SOLUCIO_INCOMPLETA,
            QStringLiteral("No he pogut llegir bé els errors recents. Jo entraria al mòdul Errors Windows "
                           "abans de tocar res."),
            *lectura.error);
    // A count that came with an error is only a lower bound, hence "almenys". The error text is
    // filled in last, so a marker inside it is not replaced by the count.
    if (lectura.error)
        return resultat(
            CRITERI_SOLUCIO_INCOMPLETA,
            QStringLiteral("He llegit almenys %1 error(s) recents, però la lectura no ha acabat. Jo entraria "
                           "al mòdul Errors Windows abans de tocar res.")
                .arg(events),
            QStringLiteral("Esdeveniments retornats en les últimes 24 h: almenys %1.\nLectura incompleta: "
                           "%2\nVardel no ha reparat res.")
                .arg(events)
                .arg(*lectura.error));
    if (events > 0) {
        // minim marks the count as a lower bound even when the reading did not fail. With 120
        // events the text says "almenys 120" if it is set and "120" if it is not.
        const QString quants =
            lectura.dades.minim ? QStringLiteral("almenys %1").arg(events) : QString::number(events);
        // The errors reader reads critical and error events, never warnings.
        return resultat(
            CRITERI_SOLUCIO_INFORMATIU,
            QStringLiteral("Windows té %1 esdeveniment(s) d'error recents dins del filtre de Vardel. "
                           "Això no vol dir que tots expliquin el que notes; jo miraria el mòdul i buscaria "
                           "coincidència amb l'hora del problema.")
                .arg(quants),
            QStringLiteral("Esdeveniments retornats en les últimes 24 h: %1.\nVardel no ha reparat res.")
                .arg(quants));
    }
    return resultat(CRITERI_SOLUCIO_BE,
                    QStringLiteral("No veig errors recents dins del filtre ràpid que expliquin una avaria clara. Jo no "
                                   "repararia Windows a cegues."),
                    QStringLiteral("Sense esdeveniments retornats pel filtre ràpid de les últimes 24 h."));
}

// Lists the browsers found and uses the list for two questions: "navegador" gets advice about a
// page or browser that fails, any other identifier gets the advice about cookies. The criterion
// stays informative on every path, because finding a browser proves nothing about its state.
OpinioSolucio navegadors(std::string_view id) {
    QStringList noms;
    QString fallada;
    try {
        for (const NavegadorDetectat& n : _navegadors_instal_lats_vardel())
            noms.append(n.name.trimmed().isEmpty() ? QStringLiteral("Navegador") : n.name);
    } catch (...) {
        // A failed search does not end the check. Its text is kept for the detail, since the
        // advice to the user holds without the list.
        fallada = text_fallada();
    }
    const QString llista = noms.join(u", ");
    if (id == "navegador") {
        QString detall = QStringLiteral("Navegadors localitzats: ") +
                         (noms.isEmpty() ? QStringLiteral("cap a les rutes habituals") : llista) +
                         QStringLiteral("\nVardel no ha esborrat dades ni canviat el navegador predeterminat.");
        if (!fallada.isEmpty()) detall += u'\n' + fallada;
        return resultat(CRITERI_SOLUCIO_INFORMATIU,
                        QStringLiteral("Si només falla una web o un navegador, jo no tocaria la xarxa de Windows "
                                       "d'entrada. Provaria la mateixa pàgina en un altre navegador i, si cal, "
                                       "cau/extensió abans de cookies."),
                        detall);
    }
    if (!noms.isEmpty())
        return resultat(CRITERI_SOLUCIO_INFORMATIU,
                        QStringLiteral("He localitzat navegadors. Jo no esborraria cookies a cegues: si només busques "
                                       "neteja, començaria per la memòria cau. Si esborres cookies, prepara't per "
                                       "tornar a iniciar sessió en moltes webs."),
                        QStringLiteral("Navegadors localitzats: ") + llista +
                            QStringLiteral("\n\nVardel no ha esborrat cookies, historial, contrasenyes ni favorits. "
                                           "Prem OBRIR COOKIES per anar a la pantalla real del navegador."));
    QString detall = QStringLiteral("No s'ha esborrat cap dada de navegador.");
    // With no names to show, this text is what tells a search that failed from one that found
    // nothing.
    if (!fallada.isEmpty()) detall += u'\n' + fallada;
    return resultat(CRITERI_SOLUCIO_INFORMATIU,
                    QStringLiteral("No he localitzat Edge, Chrome ni Firefox a les rutes habituals. No significa que no "
                                   "hi hagi navegador instal·lat."),
                    detall);
}

// Looks for OneDrive folders named by three environment variables. An existing folder does not
// prove that anything is synchronised, so neither outcome goes beyond informative. There is no
// catch here: a failure travels up to diagnosticar_solucio_rapida_vardel.
OpinioSolucio copies_nuvol() {
    const auto& entorn = plataforma::Entorn::actual();
    QStringList carpetes;
    for (const char* nom : {"OneDrive", "OneDriveConsumer", "OneDriveCommercial"}) {
        const auto valor = entorn.variable(nom);
        if (!valor) continue;
        const QString ruta = qs(*valor).trimmed();
        // More than one variable can name the same folder, so repeated paths are skipped; the
        // comparison is of the exact text. The disk is asked last, and a variable that points to a
        // folder no longer there is ignored.
        if (ruta.isEmpty() || carpetes.contains(ruta) || !QFileInfo(ruta).isDir()) continue;
        carpetes.append(ruta);
    }
    if (!carpetes.isEmpty()) {
        QStringList linies{QStringLiteral("OneDrive detectat:")};
        for (const QString& c : carpetes) linies.append(QStringLiteral("• ") + c);
        linies.append(QString());
        linies.append(QStringLiteral("No s'ha mogut ni esborrat cap fitxer."));
        return resultat(CRITERI_SOLUCIO_INFORMATIU,
                        QStringLiteral("He trobat una carpeta de OneDrive configurada. Això no confirma que la "
                                       "sincronització o la còpia siguin correctes. Jo revisaria els símbols de "
                                       "sincronització i què tens només al núvol abans d'esborrar duplicats."),
                        linies.join(u'\n'));
    }
    return resultat(CRITERI_SOLUCIO_INFORMATIU,
                    QStringLiteral("No he detectat una carpeta OneDrive per variables habituals. Si utilitzes un altre "
                                   "sistema de còpies, aquesta comprovació no el pot confirmar."),
                    QStringLiteral("No s'ha modificat cap còpia de seguretat."));
}

namespace {

// One row of fixed advice. The fields only point at string literals, which live as long as the
// program, so the table can be constexpr. The texts must end in a null character, because guia
// converts them without giving a length.
struct Guia {
    std::string_view id;
    const char16_t* opinio;
    const char16_t* detall;
};

// Shared by several rows, so the promise that no file was touched reads the same in each.
constexpr const char16_t* kSenseFitxers =
    u"Aquesta comprovació no ha mogut, descomprimit, reanomenat ni esborrat cap fitxer.";
constexpr const char16_t* kSenseConfiguracio =
    u"No s'ha modificat cap configuració. Utilitza el botó d'accés directe si vols revisar-la.";

// Problems answered with advice and no reading. The table of checks in diagnosi_solucions.cpp is
// searched first, so a row whose identifier is also there would not be reached.
constexpr Guia kGuies[] = {
    {"usb",
     u"Aquí no faria cap canvi automàtic. Aniria directament a Dispositius / USB de Vardel, que ja dona més informació.",
     u"La pantalla ràpida no reinicia controladors, no desconnecta USB i no elimina dispositius."},
    {"updates",
     u"No tocaria Windows Update des d'aquesta pantalla ràpida. Obriria el mòdul Actualitzacions de Vardel, que ja "
     u"separa correctes, fallides i reinici pendent.",
     u"Aquesta pantalla només et porta al punt correcte. No instal·la ni desinstal·la actualitzacions."},
    {"pc_no_arrenca",
     u"Si estàs veient aquesta pantalla, el PC ha arrencat ara. Si el problema passa al proper inici, Vardel no pot "
     u"diagnosticar-se mentre el PC està apagat. Jo separaria primer: no encén gens, encén amb pantalla negra, o "
     u"Windows queda bloquejat.",
     u"Aquesta entrada és una guia, no una falsa diagnosi.\n"
     u"• No encén gens: alimentació/carregador/bateria.\n"
     u"• Encén però pantalla negra: pantalla/cable/monitor/sortida de vídeo.\n"
     u"• Arriba al logotip i es bloqueja: Recuperació de Windows / actualització / arrencada.\n"
     u"Vardel no ha modificat res."},
    {"fitxers_carpetes",
     u"Jo primer buscaria i ordenaria, no mouria ni esborraria res. El mòdul Fitxers avançats pot ajudar a trobar "
     u"grossos, duplicats i còpies.",
     kSenseFitxers},
    {"no_puc_esborrar",
     u"No forçaria l'esborrat. Si Windows diu que està en ús o que falten permisos, primer cal saber quin programa o "
     u"protecció el reté.",
     kSenseFitxers},
    {"zip_problem",
     u"No reescriuria el ZIP. Primer comprovaria que el fitxer tingui mida, que hagi acabat de copiar-se/descarregar-se "
     u"i que l'associació d'obertura sigui correcta.",
     kSenseFitxers},
    {"programa_no_funciona",
     u"Sense saber quin programa és, no acusaria Windows ni reinstal·laria a cegues. Jo miraria primer que consti "
     u"instal·lat, la seva versió i si el problema coincideix amb una actualització o bloqueig.",
     u"Vardel no ha tancat, actualitzat, reparat ni desinstal·lat cap programa."},
    {"desinstal_lar",
     u"Jo no esborraria la carpeta del programa a mà. Primer provaria Aplicacions instal·lades; si falla, miraria el "
     u"mòdul Programes de Vardel per identificar bé què hi ha instal·lat.",
     u"Aquesta solució no força desinstal·ladors, no elimina claus de registre i no esborra carpetes de Program Files."},
    {"teclat", u"No tocaria idiomes ni distribucions automàticament. T'obre exactament on es revisen.",
     kSenseConfiguracio},
    {"ratoli",
     u"No canviaria sensibilitat ni touchpad sense saber què et molesta. T'obre directament la configuració correcta.",
     kSenseConfiguracio},
    {"predeterminades",
     u"Això és una preferència de l'usuari. Vardel et porta al lloc correcte però no canvia associacions "
     u"automàticament.",
     kSenseConfiguracio},
    {"notificacions",
     u"Jo no desactivaria notificacions en bloc. Entraria aquí i apagaria només l'aplicació que realment molesta.",
     kSenseConfiguracio},
};

}  // namespace

// Walks the table and builds the two QStrings just for the row that matches. An empty result is a
// normal outcome: it lets the caller give its own answer for a problem without a guide.
std::optional<OpinioSolucio> guia(std::string_view id) {
    for (const Guia& g : kGuies)
        if (g.id == id)
            return resultat(CRITERI_SOLUCIO_INFORMATIU, QString::fromUtf16(g.opinio), QString::fromUtf16(g.detall));
    return std::nullopt;
}

}  // namespace vardel::diagnosi
