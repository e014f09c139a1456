/*
 * Runs the quick check of one problem and turns what it finds into a criterion, an opinion and a
 * detail. The entry point rejects identifiers the catalogue lacks, looks for a check in the table,
 * then for a fixed guide, and turns an exception into an answer. The checks question Windows
 * through commands, PowerShell or SistemaInfo, and the counting ones share one path that keeps "no
 * count" apart from 0. That distinction runs through the whole code: a reading that failed must
 * not end as a good verdict. Readers supplied by other modules sit in one static table, which has
 * to be filled before the checks that use it run.
 */
#include "quick/diagnosi_solucions.h"

#include <QRegularExpression>
#include <chrono>
#include <cmath>
#include <exception>
#include <functional>
#include <string>

#include "comu/ajudants_windows.h"
#include "comu/format.h"
#include "comu/hora_w32tm.h"
#include "comu/json.h"
#include "comu/lectura_esdeveniments.h"
#include "comu/nucli_executor.h"
#include "comu/text.h"
#include "comu/treball.h"
#include "plataforma/entorn.h"
#include "plataforma/sistema_info.h"
#include "quick/cataleg_solucions.h"
#include "quick/diagnosi_moduls.h"

namespace vardel {

using diagnosi::resultat;

// Initialised when the program starts, so the static initialisers of other files must not read it:
// the order between files is not fixed.
const QString LECTOR_DIAGNOSI_NO_DISPONIBLE =
    QStringLiteral("No he pogut fer aquesta comprovació: el lector que la fa no s'ha posat en marxa.");

// The table is built on the first call and each call returns the same object. The reference is
// writable, which is how the readers get installed. Only its creation is guarded by the language,
// so the slots should be filled before checks run on other threads.
LectorsDiagnosi& lectors_diagnosi_vardel() {
    static LectorsDiagnosi lectors;
    return lectors;
}

ResultatSonda _quick_run_vardel(const QStringList& args, double timeout) {
    return _dash_run(args, timeout);
}

ResultatSonda _quick_powershell_vardel(const QString& script, double timeout) {
    return _dash_powershell(script, timeout);
}

// Answers yes, no or not known, always with the raw text so the caller can show it. A service that
// does not exist is a definite no; any other failing exit code leaves the state unknown, and so
// does output without a recognisable state.
std::pair<std::optional<bool>, QString> _quick_service_running_vardel(const QString& service_name) {
    const ResultatSonda r = _quick_run_vardel({QStringLiteral("sc.exe"), QStringLiteral("query"), service_name}, 8);
    constexpr int SERVEI_INEXISTENT = 1060;
    // 1060 is the Windows code for a service that does not exist. It has to be tested before the
    // general failure below, which would otherwise turn this clear answer into an unknown one.
    if (r.codi == SERVEI_INEXISTENT) return {false, r.text};
    if (r.codi != 0) return {std::nullopt, r.text};
    // The STATE line keeps its number and, in every language seen, the state's English name
    // ("ESTADO : 1  STOPPED"); a translated name of the running state is taken too.
    static const QRegularExpression estat(
        QStringLiteral(":\\s*([1-7])\\s+(STOPPED|START_PENDING|STOP_PENDING|RUNNING|CONTINUE_PENDING|"
                       "PAUSE_PENDING|PAUSED|EN EJECUCIÓN|EN EXECUCIÓ)"),
        QRegularExpression::CaseInsensitiveOption);
    // The name after the number is what picks out the state line, since sc.exe prints other lines
    // with a colon and a number.
    const QRegularExpressionMatch m = estat.match(r.text);
    if (!m.hasMatch()) return {std::nullopt, r.text};
    // Decided by the number, not by the name, which may be translated. "STATE : 4 RUNNING" gives
    // true; "ESTADO : 1 STOPPED" gives false, and so does a service still starting with state 2.
    return {m.captured(1) == u"4", r.text};
}

// Turns the output of a counting script into a number, or into no number plus a reason. Empty
// output comes first, then the exit code, then JSON, then a bare integer. An array counts its
// elements, an object counts as 1 and an integer is the count itself: [{},{}] gives 2, {} gives 1,
// 7 gives 7 and [] gives a real 0.
ComptatgeJson comptatge_de_resposta(const ResultatSonda& resposta) {
    const QString text = resposta.text.trimmed();
    // A counting script prints its count on every path: with nothing printed it did not run,
    // which is said, never taken for "no data".
    if (text.isEmpty())
        return {std::nullopt, resposta.codi == 0 ? TEXT_POWERSHELL_SENSE_RESPOSTA
                                                 : text_codi_retornat(u"PowerShell", resposta.codi)};
    // After a failing exit code the output is kept as the reason and never parsed, so digits
    // inside an error message cannot become a count.
    if (resposta.codi != 0) return {std::nullopt, resposta.text};
    if (const auto valor = analitzar_json_entre_text(text.toUtf8())) {
        if (valor->is_array()) return {static_cast<long long>(valor->size()), qs(valor->dump())};
        if (valor->is_object()) return {1, qs(valor->dump())};
        if (valor->is_number_integer()) return {valor->get<long long>(), text};
        // Valid JSON that counts nothing, such as true, 2.5 or a string. The value is kept as
        // text, so the user sees what came.
        return {std::nullopt, text_de_json(*valor)};
    }
    // Reached only when no JSON was found. toLongLong accepts the text only if the whole of it is
    // a number, so a sentence with digits in it gives no count.
    bool ok = false;
    const long long n = text.toLongLong(&ok);
    if (ok) return {n, text};
    return {std::nullopt, text};
}

ComptatgeJson _quick_count_json_vardel(const QString& script) {
    return comptatge_de_resposta(_quick_powershell_vardel(script, 15));
}

namespace {

const QString NO_MODIFICAT = QStringLiteral("No s'ha modificat res.");

QString sense_decimals(double valor) {
    return QString::number(valor, 'f', 0);
}

bool es_windows() {
    return plataforma::Entorn::actual().es_windows();
}

// Off Windows there is nothing these checks could look at: they say so rather than judge
// an answer that never came.
OpinioSolucio nomes_windows() {
    return resultat(CRITERI_SOLUCIO_INFORMATIU, QStringLiteral("Aquesta comprovació està pensada per Windows."),
                    NO_MODIFICAT);
}

// Looks at the audio service first and at the sound devices second, because devices mean little
// while the service is not running. Both sound problems share the first part; "microfon" stops
// after it, and "audio" goes on to count the devices with status OK.
OpinioSolucio so(std::string_view id) {
    if (!es_windows()) return nomes_windows();
    const auto [en_marxa, cru] = _quick_service_running_vardel(QStringLiteral("Audiosrv"));
    // No value means that sc.exe gave no state, which is not the same as stopped. This test has to
    // precede the next one, which dereferences the value. The raw text is cut to 1800 characters
    // before the closing sentence is added, so a long output cannot push that sentence out.
    if (!en_marxa)
        return resultat(CRITERI_SOLUCIO_INCOMPLETA,
                        QStringLiteral("No he pogut comprovar el servei d'àudio: sc.exe no n'ha donat l'estat. No "
                                       "diré que està aturat sense dades."),
                        (cru.trimmed().isEmpty() ? QStringLiteral("sc.exe query Audiosrv no ha escrit res.")
                                                 : QStringLiteral("sc.exe no ha donat l'estat del servei:\n") +
                                                       cru.trimmed())
                                .left(1800) +
                            QStringLiteral("\n\nVardel no l'ha iniciat ni ha canviat res."));
    // Here the state is known and is something other than running. That covers a service that does
    // not exist, as _quick_service_running_vardel returns false for it as well.
    if (!*en_marxa)
        return resultat(CRITERI_SOLUCIO_REVISAR,
                        QStringLiteral("Aquí sí que revisaria el servei d'àudio: Vardel no el veu en execució."),
                        QStringLiteral("Servei Windows Audio (Audiosrv): no detectat com RUNNING.\n\n"
                                       "Vardel no l'ha iniciat ni ha canviat res."));
    // The device count below says nothing about which input is selected or about permissions, so
    // the microphone question is answered with the service alone.
    if (id == "microfon")
        return resultat(CRITERI_SOLUCIO_BE,
                        QStringLiteral("El servei d'àudio està en marxa. Jo no tocaria serveis. Per un micròfon que "
                                       "no funciona, revisaria l'entrada seleccionada i els permisos."),
                        QStringLiteral("Windows Audio (Audiosrv): en marxa.\n"
                                       "Aquesta comprovació no canvia permisos ni dispositius."));
    // A query that fails ends the script with its error, so it is never counted as none.
    const ComptatgeJson c = _quick_count_json_vardel(
        QStringLiteral("@(Get-CimInstance Win32_SoundDevice -ErrorAction Stop | Where-Object {$_.Status -eq 'OK'}).Count "
                       "| ConvertTo-Json -Compress"));
    // No count means the query failed. A count of 0 is a real answer and goes on to the watch
    // verdict at the end.
    if (!c.count)
        return resultat(CRITERI_SOLUCIO_INCOMPLETA,
                        QStringLiteral("El servei d'àudio està en marxa, però no he pogut comptar els dispositius de "
                                       "so: Windows no ha respost la consulta."),
                        QStringLiteral("Windows Audio: en marxa.\nDispositius de so: ") + c.raw.trimmed());
    if (*c.count > 0)
        return resultat(CRITERI_SOLUCIO_BE,
                        QStringLiteral("Jo ho deixaria així a nivell de servei i maquinari detectat. Si no se sent, "
                                       "primer miraria quin dispositiu de sortida està seleccionat i el volum."),
                        QStringLiteral("Windows Audio: en marxa.\nDispositius de so amb estat OK detectats: %1.")
                            .arg(*c.count));
    return resultat(CRITERI_SOLUCIO_VIGILAR,
                    QStringLiteral("El servei d'àudio funciona, però Vardel no ha pogut confirmar cap dispositiu de so "
                                   "amb estat OK. Ho revisaria."),
                    QStringLiteral("Windows Audio: en marxa."));
}

// Gives the resolution as information and never a verdict. A missing reader, one that throws and
// one that returns an empty size all end as "no disponible", because a default QSize has negative
// sides and fails the test for both sides above 0.
OpinioSolucio pantalla() {
    QSize mida;
    if (const auto& lector = lectors_diagnosi_vardel().pantalla) {
        try {
            mida = lector();
        } catch (...) {
            mida = {};
        }
    }
    const QString resolucio = mida.width() > 0 && mida.height() > 0
                                  ? QStringLiteral("%1 × %2").arg(mida.width()).arg(mida.height())
                                  : QStringLiteral("no disponible");
    return resultat(CRITERI_SOLUCIO_INFORMATIU,
                    QStringLiteral("No canviaria resolució ni escala automàticament. Primer miraria la configuració de "
                                   "Pantalla i què detecta Windows."),
                    QStringLiteral("Resolució principal detectada: %1.\n"
                                   "Vardel no ha canviat resolució, escala, orientació ni freqüència.")
                        .arg(resolucio));
}

// Good as soon as one active interface has a usable IPv4 address. Failures to read are answered
// apart, through no_llegides, so that they are not mistaken for a computer without network. The
// detail shows at most eight interfaces.
OpinioSolucio xarxa() {
    const auto no_llegides = [](const QString& motiu) {
        return resultat(CRITERI_SOLUCIO_INCOMPLETA,
                        QStringLiteral("No he pogut llegir les interfícies de xarxa. No diré que no n'hi ha cap "
                                       "d'activa sense dades."),
                        motiu);
    };
    const auto& info = plataforma::SistemaInfo::actual();
    // Asked before the interfaces are, so that a source that does not work on this computer gets
    // its own reason instead of a read error.
    if (!info.disponible())
        return no_llegides(QStringLiteral("La font d'informació del sistema no està disponible en aquest equip."));
    const auto interficies = info.interficies();
    if (!interficies.ok())
        return no_llegides(interficies.error.empty() ? QStringLiteral("Windows no ha donat les interfícies.")
                                                     : qs(interficies.error));
    QStringList linies;
    for (const auto& i : *interficies.valor) {
        // An interface that is down is skipped even if it still holds an address, as that address
        // proves no connection.
        if (!i.activa) continue;
        QStringList adreces;
        // A link-local (APIPA) address is what Windows gives when no network answered.
        for (const std::string& a : i.ipv4)
            if (plataforma::ipv4_util(a)) adreces.append(qs(a));
        // An interface without a usable address adds no line. That is why an empty list below can
        // stand for "none found" without a separate flag.
        if (!adreces.isEmpty()) linies.append(qs(i.nom) + QStringLiteral(": ") + adreces.join(u", "));
    }
    if (!linies.isEmpty())
        return resultat(CRITERI_SOLUCIO_BE,
                        QStringLiteral("Windows té almenys una interfície de xarxa activa amb IP. Si Internet funciona, "
                                       "jo ho deixaria així; si falla alguna cosa concreta, aniria a Xarxa de Vardel."),
                        linies.mid(0, 8).join(u'\n'));
    return resultat(CRITERI_SOLUCIO_REVISAR,
                    QStringLiteral("Vardel no veu cap interfície de xarxa activa amb una IPv4 útil. Aquí sí que "
                                   "entraria al diagnòstic de Xarxa."),
                    QStringLiteral("No s'ha modificat cap adaptador."));
}

// What differs between the counting checks: the script and the texts for found, none and no
// answer. It is filled by position, and every field is a QString, so two swapped entries compile
// unnoticed. detall_trobat needs a %1 for the count.
struct Comptador {
    QString script;
    QString criteri_trobat, opinio_trobat, detall_trobat;
    QString criteri_no, opinio_no;
    QString opinio_sense_resposta;  // the count did not come: nothing was checked
};

// Common path of bluetooth, impressora and camera. It gives one of three answers: no count is
// incomplete and shows the raw text, a count above 0 takes the found texts, and 0 takes the
// others. The scripts have to fail loudly for this to work, since a silent failure would look like
// 0.
OpinioSolucio comptar(const Comptador& c) {
    if (!es_windows()) return nomes_windows();
    const ComptatgeJson r = _quick_count_json_vardel(c.script);
    const QString cru = r.raw.trimmed();
    if (!r.count)
        return resultat(CRITERI_SOLUCIO_INCOMPLETA, c.opinio_sense_resposta,
                        cru.isEmpty() ? QStringLiteral("Sense dades.") : cru);
    if (*r.count > 0) return resultat(c.criteri_trobat, c.opinio_trobat, c.detall_trobat.arg(*r.count));
    return resultat(c.criteri_no, c.opinio_no, QStringLiteral("Sense dades."));
}

// Get-PnpDevice answers "none of that class" with an ObjectNotFound error: that one is a count of
// 0; any other failure ends the script with its error, so it is never counted as none.
QString script_comptar_classe_pnp(const QString& classe) {
    // @(...) makes a list of the result, so .Count is right for none and for one as well. Stop
    // turns the error into one that catch receives, and the bare throw passes it on. The class
    // name goes into the script without quotes, so it has to be a plain word such as Camera.
    return QStringLiteral("@(try{Get-PnpDevice -Class %1 -PresentOnly -ErrorAction Stop}catch{"
                          "if($_.CategoryInfo.Category -ne 'ObjectNotFound'){throw}}).Count | ConvertTo-Json -Compress")
        .arg(classe);
}

// Found gives just the informative criterion, unlike for printers and cameras: the presence of
// elements of this class does not show that the radio is on or that a device is connected.
OpinioSolucio bluetooth() {
    return comptar({script_comptar_classe_pnp(QStringLiteral("Bluetooth")),
                    CRITERI_SOLUCIO_INFORMATIU,
                    QStringLiteral("Windows veu dispositius de la classe Bluetooth. Això no vol dir que el Bluetooth "
                                   "estigui activat ni que un aparell concret estigui connectat."),
                    QStringLiteral("Elements Bluetooth presents detectats: %1.\nVardel no ha activat ni desactivat res."),
                    CRITERI_SOLUCIO_VIGILAR,
                    QStringLiteral("Vardel no ha pogut confirmar dispositius Bluetooth presents. Jo obriria Bluetooth o "
                                   "el diagnòstic Dispositius / USB abans de tocar res."),
                    QStringLiteral("No he pogut comprovar els dispositius Bluetooth: Windows no ha respost la "
                                   "consulta. No diré que no n'hi ha sense dades.")});
}

// None found asks for a look (REVISAR), one step firmer than the watch verdict that bluetooth and
// camera give for 0.
OpinioSolucio impressora() {
    // A stopped print spooler fails the query: the script ends with its error, never a count of 0.
    return comptar({QStringLiteral("@(Get-Printer -ErrorAction Stop).Count | ConvertTo-Json -Compress"),
                    CRITERI_SOLUCIO_BE,
                    QStringLiteral("Windows té impressores configurades. Això no garanteix que la impressora concreta "
                                   "estigui disponible; si falla, jo miraria el mòdul Impressores de Vardel."),
                    QStringLiteral("Impressores configurades: %1."), CRITERI_SOLUCIO_REVISAR,
                    QStringLiteral("Vardel no ha pogut confirmar cap impressora configurada. Aquí sí que revisaria "
                                   "Impressores i escàners."),
                    QStringLiteral("No he pogut comprovar les impressores: Windows no ha respost la consulta. No diré "
                                   "que no n'hi ha cap sense dades.")});
}

// Counts just the devices that Windows files under the class Camera. One filed under another class
// does not appear, so 0 is worded as not confirmed and gives only the watch verdict.
OpinioSolucio camera() {
    return comptar({script_comptar_classe_pnp(QStringLiteral("Camera")),
                    CRITERI_SOLUCIO_BE,
                    QStringLiteral("Windows detecta almenys una càmera. Si una aplicació no la veu, jo revisaria primer "
                                   "permisos i la càmera seleccionada."),
                    QStringLiteral("Càmeres presents detectades: %1."), CRITERI_SOLUCIO_VIGILAR,
                    QStringLiteral("Vardel no ha pogut confirmar cap càmera present. Revisaria Càmeres, permisos i "
                                   "després Dispositius / USB."),
                    QStringLiteral("No he pogut comprovar les càmeres: Windows no ha respost la consulta. No diré que "
                                   "no n'hi ha cap sense dades.")});
}

// Combines the exit code of w32tm with what its text says, which may be yes, no or nothing
// recognisable. Exit code 0 without a sign is incomplete, and so is no sign with code -1 or empty
// text. Exit code 0 with a yes is good. The rest is watch: a no with any code, a yes from a failed
// command, or a failure that printed some other text.
OpinioSolucio hora() {
    if (!es_windows()) return nomes_windows();
    const ResultatSonda r = _quick_run_vardel(
        {QStringLiteral("w32tm.exe"), QStringLiteral("/query"), QStringLiteral("/status")}, 10);
    // A failed query may still print a sign of a clock that runs on its own.
    const std::optional<bool> sincronitzada = hora_sincronitzada_w32tm(r.text);
    // The command claims success but its text holds no status. Once this case has returned, exit
    // code 0 means that there is a yes or a no to go by.
    if (r.codi == 0 && !sincronitzada)
        return resultat(
            CRITERI_SOLUCIO_INCOMPLETA,
            QStringLiteral("No he pogut comprovar la sincronització de l'hora: w32tm ha acabat sense donar "
                           "el seu informe d'estat. No diré que està bé sense dades."),
            (r.text.trimmed().isEmpty()
                 ? QStringLiteral("w32tm no ha escrit res.")
                 : QStringLiteral("Resposta de w32tm, sense informe d'estat:\n") + r.text)
                .left(1800));
    // Nothing ran, or w32tm failed without a word: no sign either way.
    if (!sincronitzada && (r.codi == -1 || r.text.trimmed().isEmpty()))
        return resultat(CRITERI_SOLUCIO_INCOMPLETA,
                        QStringLiteral("No he pogut comprovar la sincronització de l'hora: w32tm no ha donat cap "
                                       "resposta. No diré que està bé ni malament sense dades."),
                        (r.text.trimmed().isEmpty() ? QStringLiteral("Sense dades de w32tm.") : r.text).left(1800));
    // Both conditions are needed. A positive sign in the output of a command that failed falls
    // through to the watch verdict.
    if (r.codi == 0 && sincronitzada == true)
        return resultat(
            CRITERI_SOLUCIO_BE,
            QStringLiteral("La sincronització no mostra els senyals típics de rellotge local sense "
                           "sincronitzar. Jo ho deixaria així."),
            r.text.left(1800));
    return resultat(CRITERI_SOLUCIO_VIGILAR,
                    QStringLiteral("Jo revisaria la sincronització de l'hora. Vardel veu indicis que no està "
                                   "sincronitzada correctament o no ha pogut confirmar-ho."),
                    (r.text.isEmpty() ? QStringLiteral("Sense dades de w32tm.") : r.text).left(1800));
}

// The system drive's total and free bytes, or the failure's text.
struct EspaiSistema {
    // Set before anything is read, so the error texts can name the drive even when the reading
    // fails.
    QString unitat;
    std::uint64_t total = 0;
    std::uint64_t lliure = 0;
    // Free share of the total, from 0 to 100. It stays 0 when the reading failed, which would look
    // like a full disk to a caller that did not test error first.
    double percentatge = 0;
    // Empty means that the figures above were filled in. Both callers test it before using them.
    QString error;
};

// Measures the system drive for espai and carrega, so both judge the same figures. It does not
// decide anything: a failure comes back as text, and each caller words its own opinion.
EspaiSistema espai_sistema() {
    EspaiSistema e;
    e.unitat = arrel_sistema_vardel();
    const auto us = plataforma::SistemaInfo::actual().us_disc(u8(e.unitat));
    if (!us.ok()) {
        e.error = us.error.empty() ? QStringLiteral("No s'ha pogut llegir la unitat %1.").arg(e.unitat) : qs(us.error);
        return e;
    }
    e.total = us.valor->total;
    e.lliure = us.valor->lliure;
    // A drive that reports no size says nothing about its space: no verdict on it.
    if (e.total == 0) {
        e.error = QStringLiteral("Windows ha donat una mida total de 0 bytes per a %1.").arg(e.unitat);
        return e;
    }
    // The total cannot be 0 here, as that case has returned. Both numbers are converted before
    // dividing, since an integer division would give 0 for any drive that is not completely free.
    // 50 GiB free of 200 GiB gives 25.
    e.percentatge = static_cast<double>(e.lliure) / static_cast<double>(e.total) * 100.0;
    return e;
}

// Judges by percentage alone: 20 or more is good, from 10 up to 20 is watch, below 10 is review. A
// drive with 15% free gets the middle answer whatever its size; carrega adds a limit in bytes.
OpinioSolucio espai() {
    const EspaiSistema e = espai_sistema();
    if (!e.error.isEmpty())
        return resultat(CRITERI_SOLUCIO_INFORMATIU, QStringLiteral("No he pogut calcular l'espai del disc."), e.error);
    // The four texts are filled in with a single arg() call, so a percent sign in one of them is
    // not taken for a marker. The last % in the pattern has no number after it and is printed as
    // it is.
    const QString detall = QStringLiteral("Disc: %1\nTotal: %2\nLliure: %3 (%4%)")
                               .arg(e.unitat, bytes_humans(static_cast<double>(e.total)),
                                    bytes_humans(static_cast<double>(e.lliure)), decimal_1(e.percentatge));
    if (e.percentatge >= 20)
        return resultat(CRITERI_SOLUCIO_BE,
                        QStringLiteral("Jo ho deixaria així. Hi ha marge d'espai lliure i no netejaria per netejar."),
                        detall);
    if (e.percentatge >= 10)
        return resultat(CRITERI_SOLUCIO_VIGILAR,
                        QStringLiteral("Encara hi ha marge, però ja miraria què ocupa més abans que el disc baixi més."),
                        detall);
    return resultat(CRITERI_SOLUCIO_REVISAR,
                    QStringLiteral("Aquí sí que actuaria: queda poc espai lliure. Primer faria l'anàlisi d'espai de "
                                   "Vardel, no una neteja a cegues."),
                    detall);
}

// Passes three gates in order: the source exists, it answered, and it reported a battery. Each
// failure has its own answer, because a desktop computer without a battery is normal while a
// failed question is not. Once there is a battery the verdict is good; the charge is shown but not
// judged.
OpinioSolucio energia() {
    const auto& info = plataforma::SistemaInfo::actual();
    if (!info.disponible())
        return resultat(CRITERI_SOLUCIO_INFORMATIU, QStringLiteral("No tinc dades de bateria en aquesta comprovació ràpida."),
                        QStringLiteral("La font d'informació del sistema no està disponible en aquest equip."));
    const auto b = info.bateria();
    // A failed question is no answer that there is no battery.
    if (!b.ok())
        return resultat(CRITERI_SOLUCIO_INCOMPLETA, QStringLiteral("No he pogut llegir la bateria ara mateix."),
                        b.error.empty() ? QStringLiteral("La font d'informació del sistema no ha respost.")
                                        : qs(b.error));
    // The inner value is empty when the reading worked and found no battery. The outer one was
    // covered by the ok() test above.
    if (!b.valor->has_value()) {
        const QString detall = QStringLiteral("La font d'informació del sistema no ha detectat cap bateria.");
        return resultat(CRITERI_SOLUCIO_INFORMATIU,
                        QStringLiteral("Windows no exposa una bateria a aquesta comprovació. Si és un PC de sobretaula, "
                                       "és normal."),
                        detall);
    }
    // Two dereferences, one for the reading and one for the battery. Both have been tested by this
    // point.
    const plataforma::Bateria& bateria = **b.valor;
    // A percentage that is not a finite number is shown as no data, so the user does not get
    // "nan%".
    const QString carrega = std::isfinite(bateria.percentatge) ? sense_decimals(bateria.percentatge) + u'%'
                                                               : QStringLiteral("sense dada");
    // Three states: plugged in, not plugged in and not known. The outer test asks whether there is
    // an answer, the inner one what it is.
    const QString corrent = bateria.endollat ? (*bateria.endollat ? QStringLiteral("Sí") : QStringLiteral("No"))
                                             : QStringLiteral("sense dada");
    return resultat(CRITERI_SOLUCIO_BE,
                    QStringLiteral("La bateria respon a Windows. Jo no canviaria plans d'energia des d'aquí; si vols "
                                   "valorar salut i capacitat, entra a Bateria / energia de Vardel."),
                    QStringLiteral("Càrrega actual: %1\nConnectat al corrent: %2").arg(carrega, corrent));
}

// 15 × 1,073,741,824 bytes. It works beside the 10% limit in carrega for small drives: 12 GiB free
// of 100 GiB is 12%, above 10%, yet it counts as little space because it is below 15 GiB.
constexpr std::uint64_t POC_ESPAI_BYTES = 16'106'127'360ULL;  // 15 GiB

// Takes one snapshot of CPU, memory and system drive and sorts it against two sets of limits, the
// strong one first. All three readings are needed: the first that fails ends the check, since a
// good verdict on two figures would leave the third unsaid.
OpinioSolucio carrega() {
    const auto& info = plataforma::SistemaInfo::actual();
    if (!info.disponible())
        return resultat(CRITERI_SOLUCIO_INFORMATIU,
                        QStringLiteral("La font d'informació del sistema no està disponible: no puc mesurar la càrrega "
                                       "actual."),
                        NO_MODIFICAT);
    const auto fallada = [](const QString& text) {
        return resultat(CRITERI_SOLUCIO_INFORMATIU,
                        QStringLiteral("No he pogut completar la fotografia ràpida de rendiment."), text);
    };
    // Load only has meaning over a stretch of time, so an interval is passed: 600 ms here, 500 ms
    // in calor.
    const auto cpu = plataforma::carrega_cpu(std::chrono::milliseconds(600));
    if (!cpu.ok()) return fallada(qs(cpu.error));
    const auto memoria = info.memoria();
    if (!memoria.ok()) return fallada(qs(memoria.error));
    const EspaiSistema e = espai_sistema();
    if (!e.error.isEmpty()) return fallada(e.error);
    const double c = *cpu.valor;
    const double ram = memoria.valor->percentatge;
    const QString lliure = bytes_humans(static_cast<double>(e.lliure));
    const QString linies = QStringLiteral("CPU ara: %1%\nRAM utilitzada: %2%\nDisc del sistema lliure: %3 (%4%)")
                               .arg(sense_decimals(c), sense_decimals(ram), lliure, decimal_1(e.percentatge));
    // Strong signs, any one of which gives the watch verdict. With CPU at 70, RAM at 93 and 30%
    // free, only RAM enters; the CPU figure is still visible in linies, though it would have
    // counted as moderate.
    QStringList forts;
    if (c >= 85) forts.append(QStringLiteral("CPU alta (%1%)").arg(sense_decimals(c)));
    if (ram >= 92) forts.append(QStringLiteral("RAM molt carregada (%1%)").arg(sense_decimals(ram)));
    // Either condition is enough, the share or the amount: the share catches big drives that are
    // nearly full, the amount catches small ones.
    if (e.percentatge < 10 || e.lliure < POC_ESPAI_BYTES) forts.append(QStringLiteral("poc espai lliure (%1)").arg(lliure));
    if (!forts.isEmpty())
        return resultat(CRITERI_SOLUCIO_VIGILAR,
                        QStringLiteral("Aquí sí que miraria Processos / serveis abans de tocar res: ") +
                            forts.join(u", ") + u'.',
                        linies);
    // Reached only without a strong sign, so these lower limits describe the band in between. CPU
    // at 70, RAM at 50 and 15% free give two entries, CPU and space, and an informative answer.
    QStringList moderats;
    if (c >= 65) moderats.append(QStringLiteral("CPU %1%").arg(sense_decimals(c)));
    if (ram >= 80) moderats.append(QStringLiteral("RAM %1%").arg(sense_decimals(ram)));
    if (e.percentatge < 20) moderats.append(QStringLiteral("espai lliure %1%").arg(decimal_1(e.percentatge)));
    if (!moderats.isEmpty())
        return resultat(CRITERI_SOLUCIO_INFORMATIU,
                        QStringLiteral("No veig una saturació clara, però hi ha càrrega moderada. Jo miraria Processos / "
                                       "serveis si la lentitud continua."),
                        linies + QStringLiteral("\n\nA vigilar: ") + moderats.join(u", "));
    return resultat(CRITERI_SOLUCIO_BE,
                    QStringLiteral("Ara mateix no veig CPU, RAM ni espai en una situació que expliqui una lentitud "
                                   "forta. Jo no netejaria ni tocaria Windows a cegues."),
                    linies);
}

// Judged by the temperature alone; the CPU load is shown as context. Neither a missing load nor a
// missing temperature stops the check, but without a temperature there is no verdict, just the
// informative answer.
OpinioSolucio calor() {
    std::optional<double> cpu;
    // Only the value is taken and the error text is dropped, as the load is a side note here.
    // Without it the line reads "sense dada".
    if (plataforma::SistemaInfo::actual().disponible()) cpu = plataforma::carrega_cpu(std::chrono::milliseconds(500)).valor;
    TemperaturaDiagnosi t;
    if (const auto& lector = lectors_diagnosi_vardel().temperatura) {
        try {
            t = lector();
        } catch (const std::exception& e) {
            // Whatever the reader had produced is replaced: no temperature, and the failure's text
            // in the source line of the detail.
            t = {std::nullopt, qs(e.what())};
        } catch (...) {
            t = {std::nullopt, QStringLiteral("Error desconegut")};
        }
    } else {
        t.text = LECTOR_DIAGNOSI_NO_DISPONIBLE;
    }
    // NaN fails every comparison, so without this line it would pass both limits below and come
    // out as a temperature that is not alarming.
    if (t.valor && !std::isfinite(*t.valor)) t.valor.reset();
    const QString detall =
        QStringLiteral("CPU ara: %1\nTemperatura: %2\nFont: %3")
            .arg(cpu ? sense_decimals(*cpu) + u'%' : QStringLiteral("sense dada"),
                 t.valor ? decimal_1(*t.valor) + QStringLiteral(" °C") : QStringLiteral("sensor no disponible"),
                 t.text.trimmed().isEmpty() ? QStringLiteral("—") : t.text.trimmed());
    if (!t.valor)
        return resultat(CRITERI_SOLUCIO_INFORMATIU,
                        QStringLiteral("No puc llegir una temperatura fiable ara mateix. No la inventaré. Podem mirar la "
                                       "càrrega de CPU i el mòdul Maquinari."),
                        detall);
    // 95 °C or more is a problem, from 85 up to 95 is watch, and below 85 is good. The higher
    // limit must be tested first, as a value of 97 would also satisfy the lower one.
    if (*t.valor >= 95)
        return resultat(CRITERI_SOLUCIO_PROBLEMA,
                        QStringLiteral("Aquesta temperatura és massa alta. Jo reduiria càrrega i revisaria ventilació "
                                       "abans de continuar forçant el PC."),
                        detall);
    if (*t.valor >= 85)
        return resultat(CRITERI_SOLUCIO_VIGILAR,
                        QStringLiteral("La temperatura és alta. Jo miraria Processos / serveis i la ventilació del "
                                       "portàtil abans de tocar configuracions."),
                        detall);
    return resultat(CRITERI_SOLUCIO_BE,
                    QStringLiteral("La temperatura que Vardel pot llegir no és alarmant. Si el ventilador va fort, "
                                   "miraria si la CPU està treballant molt."),
                    detall);
}

// The most events of each kind the check counts exactly; one more is asked for, so that a
// week with more is told from one with exactly as many.
constexpr int MAXIM_REINICIS = 20;

// The unexpected shutdowns and the planned ones are read apart, each its newest 20: a week
// of ordinary restarts must not hide an unexpected one behind them. Each query runs with Stop
// inside its own try, so that a failed read is told from a week without such events
// (Get-WinEvent's NoMatchingEventsFound), and the first failure ends the reading.
QString script_reinicis() {
    // Joins the opening, the queries and the closing into one script. The opening sets the
    // variables and the start date seven days back, so it has to stay in front. Each query asks
    // for 20 + 1 = 21 events, the extra one being what text_comptatge_limitat looks for. The date
    // is written in the round-trip format "o", which does not depend on the language of Windows.
    return QStringLiteral(
               "$vardel_events=@();$vardel_error=$null;$vardel_error_id=$null;$inici=(Get-Date).AddDays(-7);") +
           consultes_sistema_per_ids(
               {u"41,6008", u"1074"},
               QStringLiteral("-ErrorAction Stop|Select-Object -First %1|"
                              "ForEach-Object{[ordered]@{Id=[int]$_.Id;TimeCreated=$_.TimeCreated.ToString('o');"
                              "ProviderName=[string]$_.ProviderName;Message=[string]$_.Message}}")
                   .arg(MAXIM_REINICIS + 1)) +
           final_consultes_esdeveniments(4);
}

// A count past the limit is only known to be more than it.
QString text_comptatge_limitat(int n, int maxim) {
    // 20 is printed as "20" and 21 as "més de 20". The query stops at 21, so a larger number would
    // not be an exact count either.
    return n > maxim ? QStringLiteral("més de %1").arg(maxim) : QString::number(n);
}

// Reads the shutdown and restart events of the last seven days and sorts them by identifier into
// unexpected and planned. One unexpected event is enough for the watch verdict. The good one is
// given only once the answer has passed every test for failure, shape and elements.
OpinioSolucio reinicis() {
    // What could not be read is no week without restarts.
    const auto fallada = [](const QString& text) {
        return resultat(CRITERI_SOLUCIO_INCOMPLETA,
                        QStringLiteral("No he pogut llegir els esdeveniments recents d'apagada i reinici."),
                        text.trimmed().isEmpty() ? QStringLiteral("Sense dades.") : text);
    };
    // Off Windows this check gives its own incomplete answer with "Sense dades.", not the text of
    // nomes_windows() that other checks use.
    if (!es_windows()) return fallada({});
    // The limit of 15 is also written out in the timeout message, so the two have to change
    // together.
    const RespostaEsdeveniments r = llegir_esdeveniments_ps(
        script_reinicis(), 15, {},
        regles_ps_propies(QStringLiteral("La lectura dels esdeveniments ha superat el límit de 15 segons.")),
        SenseSobre::Exigit);
    // Tested before the general error because it has its own wording. The error is dereferenced
    // here, so an answer marked sense_sobre has to carry an error text.
    if (r.sense_sobre)
        return resultat(CRITERI_SOLUCIO_INCOMPLETA,
                        QStringLiteral("No he pogut comprovar les apagades i els reinicis recents: la consulta no ha "
                                       "donat resposta. No diré que no n'hi ha hagut sense dades."),
                        *r.error);
    if (r.error) return fallada(*r.error);
    if (r.forma_inesperada) return fallada(QStringLiteral("Windows ha respost amb una forma inesperada."));
    int inesperats = 0, registrats = 0;
    QStringList primers;
    for (const nlohmann::json& e : r.elements) {
        // One element of the wrong kind fails the whole reading. Skipping it could hide an
        // unexpected shutdown and leave a good verdict.
        if (!e.is_object()) return fallada(QStringLiteral("Windows ha respost amb un element que no és un esdeveniment."));
        // A missing or unusable identifier becomes 0, which matches neither group, so that event
        // is not counted.
        const long long id = enter_json(e, "Id").value_or(0);
        if (id == 41 || id == 6008) {
            ++inesperats;
            // Only the first five are listed with their time, while all of them are counted.
            if (primers.size() < 5)
                primers.append(QStringLiteral("ID %1 · %2").arg(id).arg(text_json(e, "TimeCreated").trimmed()));
        } else if (id == 1074) {
            ++registrats;
        }
    }
    const QString linies = QStringLiteral("Últims 7 dies:\nApagades/reinicis inesperats (41/6008): %1\n"
                                          "Reinicis/apagades registrats pel sistema (1074): %2")
                               .arg(text_comptatge_limitat(inesperats, MAXIM_REINICIS),
                                    text_comptatge_limitat(registrats, MAXIM_REINICIS));
    // Planned restarts appear in the figures but do not weigh: even "més de 20" of them still
    // gives the good verdict below.
    if (inesperats > 0)
        return resultat(CRITERI_SOLUCIO_VIGILAR,
                        QStringLiteral("Windows sí que ha registrat apagades o reinicis inesperats. Jo entraria a "
                                       "Arrencades / apagades abans de culpar una actualització o tocar controladors."),
                        linies + QStringLiteral("\n\n") + primers.join(u'\n'));
    return resultat(CRITERI_SOLUCIO_BE,
                    QStringLiteral("En els últims 7 dies no veig els esdeveniments típics d'una apagada inesperada. Si "
                                   "t'ha passat avui, entraria igualment al mòdul per mirar-ne el detall."),
                    linies);
}

// Also serves as a marker: salut_discos compares the health with this text to know that it is
// missing. It must therefore differ from any status that Windows could give.
const QString SENSE_DADA = QStringLiteral("sense dada");

// HealthStatus comes as its name; a bare number is the storage enum (0 is read as no data,
// 5 is Windows saying it does not know).
QString salut_disc(const nlohmann::json& valor) {
    // Brings both forms of the status to a name. 1 and 2 become the English words, because
    // salut_discos compares against an English word; any other number, or one that is no usable
    // integer, becomes no data.
    if (valor.is_number()) {
        switch (enter_de_json(valor).value_or(-1)) {
            case 1: return QStringLiteral("Warning");
            case 2: return QStringLiteral("Unhealthy");
            default: return SENSE_DADA;
        }
    }
    const QString text = text_de_json(valor).trimmed();
    // The text "0" is treated like the number 0. "Unknown" is matched in any mix of capitals, so
    // Windows saying that it does not know never counts as a bad disk.
    if (text.isEmpty() || text == u"0" || text.compare(u"Unknown", Qt::CaseInsensitive) == 0) return SENSE_DADA;
    return text;
}

// Reads the health of each physical disk into one line of detail and two flags, one for a bad disk
// and one for a disk without data. The order of the verdicts matters: a bad disk outranks missing
// data, and missing data rules out the good verdict.
OpinioSolucio salut_discos() {
    // A failed query is silenced and leaves no rows; ConvertTo-Json then has nothing to print, and
    // the empty output is caught by the test below. The [string] casts make PowerShell send the
    // statuses as names. The list goes through a pipe, so a single disk arrives as a bare object
    // and not as an array of one.
    const ResultatSonda r = _quick_powershell_vardel(
        QStringLiteral("@(Get-PhysicalDisk -ErrorAction SilentlyContinue|ForEach-Object{[ordered]@{"
                       "FriendlyName=[string]$_.FriendlyName;HealthStatus=[string]$_.HealthStatus;"
                       "OperationalStatus=@($_.OperationalStatus|ForEach-Object{[string]$_});"
                       "MediaType=[string]$_.MediaType;Size=$_.Size}})|ConvertTo-Json -Depth 4 -Compress"),
        15);
    const QString opinio_sense = QStringLiteral(
        "Windows no m'ha donat prou informació de salut física del disc. No diré que està malament sense dades.");
    if (r.codi != 0 || r.text.trimmed().isEmpty())
        return resultat(CRITERI_SOLUCIO_INFORMATIU, opinio_sense,
                        r.text.trimmed().isEmpty() ? QStringLiteral("Sense dades de Get-PhysicalDisk.") : r.text);
    QString error;
    // A failed parse leaves its explanation in error, which becomes the detail of the answer.
    const auto valor = analitzar_json_entre_text(r.text.trimmed().toUtf8(), &error);
    const auto no_interpretable = [](const QString& text) {
        return resultat(CRITERI_SOLUCIO_INFORMATIU, QStringLiteral("No he pogut interpretar la salut dels discos."),
                        text);
    };
    if (!valor) return no_interpretable(error);
    // Both shapes are expected, an object for one disk and an array for several. A bare number or
    // string would not describe any disk.
    if (!valor->is_array() && !valor->is_object())
        return no_interpretable(QStringLiteral("Resposta inesperada de Get-PhysicalDisk: %1").arg(qs(valor->dump())));
    QStringList linies;
    bool dolent = false, sense_dades = false;
    for (const nlohmann::json& d : llista_json(*valor)) {
        // Gives up on the whole answer, as the other disks alone could look healthy while this one
        // stayed unread.
        if (!d.is_object())
            return no_interpretable(QStringLiteral("Element inesperat de Get-PhysicalDisk: %1").arg(qs(d.dump())));
        QString nom = text_json(d, "FriendlyName").trimmed();
        if (nom.isEmpty()) nom = QStringLiteral("Disc");
        const QString salut = salut_disc(camp_json(d, "HealthStatus"));
        QStringList estats;
        // The operational status may hold several entries; blank ones are dropped. It is only
        // shown: the verdict depends on the health alone.
        for (const nlohmann::json& e : llista_json(camp_json(d, "OperationalStatus"))) {
            const QString t = text_de_json(e).trimmed();
            if (!t.isEmpty()) estats.append(t);
        }
        linies.append(QStringLiteral("%1: salut %2 · operatiu %3")
                          .arg(nom, salut, estats.isEmpty() ? SENSE_DADA : estats.join(u", ")));
        // The missing case has to be tested first. "sense dada" is not "healthy" either, so the
        // second test alone would mark a disk without data as a bad one.
        if (salut == SENSE_DADA)
            sense_dades = true;
        else if (salut.toLower() != u"healthy")
            dolent = true;
    }
    const QString detall = linies.join(u'\n');
    // Example: one disk Healthy, one without data and one with Warning set both flags, and the
    // answer is a problem, because the bad disk is known whatever the other one hides.
    if (dolent)
        return resultat(CRITERI_SOLUCIO_PROBLEMA,
                        QStringLiteral("Windows marca almenys un disc fora de Healthy. Aquí sí que aniria directament a "
                                       "Salut discos."),
                        detall);
    // An empty list leaves both flags false. Without this return it would reach the good verdict
    // with no disk examined.
    if (linies.isEmpty())
        return resultat(CRITERI_SOLUCIO_INFORMATIU,
                        QStringLiteral("No s'han retornat discos físics. No puc jutjar-ne la salut."),
                        QStringLiteral("Sense discos retornats per Windows."));
    // A disk whose health Windows did not give is not a healthy one.
    if (sense_dades) return resultat(CRITERI_SOLUCIO_INFORMATIU, opinio_sense, detall);
    return resultat(CRITERI_SOLUCIO_BE,
                    QStringLiteral("Windows no marca cap disc fora de Healthy en aquesta comprovació. Si notes sorolls o "
                                   "errors, jo igualment miraria Salut discos i Errors Windows."),
                    detall);
}

// Ties an identifier to the check that answers it. The identifier is a view, so it has to point at
// text that outlives the table, as the literals below do.
struct Comprovacio {
    std::string_view id;
    std::function<OpinioSolucio(std::string_view)> fer;
};

// Built on the first call and kept. Checks whose answer depends on the identifier are entered
// directly; the rest are wrapped in a lambda that ignores it. The first match wins, so an
// identifier should appear once. A new one must also be in the catalogue, or
// diagnosticar_solucio_rapida_vardel refuses it before looking here.
const std::vector<Comprovacio>& comprovacions() {
    static const std::vector<Comprovacio> taula{
        {"audio", so},
        {"microfon", so},
        {"pantalla", [](std::string_view) { return pantalla(); }},
        {"segon_monitor", [](std::string_view) { return pantalla(); }},
        {"xarxa", [](std::string_view) { return xarxa(); }},
        {"bluetooth", [](std::string_view) { return bluetooth(); }},
        {"impressora", [](std::string_view) { return impressora(); }},
        {"camera", [](std::string_view) { return camera(); }},
        {"hora", [](std::string_view) { return hora(); }},
        {"espai", [](std::string_view) { return espai(); }},
        {"energia", [](std::string_view) { return energia(); }},
        {"pc_lent", [](std::string_view) { return carrega(); }},
        {"programa_penjat", [](std::string_view) { return carrega(); }},
        {"calor_ventilador", [](std::string_view) { return calor(); }},
        {"reinicis_sols", [](std::string_view) { return reinicis(); }},
        {"disc_estrany", [](std::string_view) { return salut_discos(); }},
        {"arrencada_lenta", diagnosi::arrencada},
        {"programa_arrenca_sol", diagnosi::arrencada},
        {"defender_avis", [](std::string_view) { return diagnosi::defender(); }},
        {"seguretat_sospita", [](std::string_view) { return diagnosi::seguretat_sospita(); }},
        {"reinici_pendent", [](std::string_view) { return diagnosi::reinici_pendent(); }},
        {"neteja_restes", diagnosi::neteja},
        {"que_puc_esborrar", diagnosi::neteja},
        {"windows_error", [](std::string_view) { return diagnosi::errors_windows(); }},
        {"cookies", diagnosi::navegadors},
        {"navegador", diagnosi::navegadors},
        {"copies_nuvol", [](std::string_view) { return diagnosi::copies_nuvol(); }},
    };
    return taula;
}

}  // namespace

// Entry point for one problem: catalogue, then table of checks, then guides, then a fixed answer.
// It runs the check in the calling thread and returns when it is done, so the caller is held for
// as long as the slowest part takes; the Defender check alone may wait 8 seconds.
OpinioSolucio diagnosticar_solucio_rapida_vardel(std::string_view issue_id) {
    // Stops identifiers the catalogue does not have, even if a check or a guide exists for them.
    if (!_quick_issue_vardel(issue_id))
        return resultat(CRITERI_SOLUCIO_INFORMATIU, QStringLiteral("No tinc prou informació per donar una opinió."),
                        QStringLiteral("Problema no reconegut."));
    try {
        // The identifier is passed on to the check because several problems share one function and
        // get different texts from it.
        for (const Comprovacio& c : comprovacions())
            if (c.id == issue_id) return c.fer(issue_id);
        // Only for problems without a check of their own, since the loop above has returned for
        // the others.
        if (auto g = diagnosi::guia(issue_id)) return *g;
        // A problem that is in the catalogue but has neither a check nor a guide. It gets an
        // ordinary answer, so a new catalogue entry can be opened before its check is written.
        return resultat(CRITERI_SOLUCIO_INFORMATIU, QStringLiteral("No tinc prou informació per donar una opinió."),
                        QStringLiteral("Aquest problema encara no té cap comprovació ràpida."));
    } catch (...) {
        // The window has no error path: an unexpected failure is a check that could not judge.
        return resultat(CRITERI_SOLUCIO_INFORMATIU, QStringLiteral("No he pogut completar aquesta comprovació."),
                        text_excepcio_actual());
    }
}

}  // namespace vardel
