/*
 * Builds the plain-text investigation report for one priority of the Windows errors window.
 * construir_informe_investigacio takes the related groups, picks one comprovar_ helper by area and
 * name, and lays its Comprovacio out in numbered sections. The helpers get live data through the
 * functions of a LectorsInvestigacio, so the report depends on those functions and not on Windows
 * calls made here. lectors_investigacio_vardel fills that set with defaults and then lets the
 * shared lectors_externs_investigacio object replace them. The remaining functions prepare the
 * input and the follow-up: grups_relacionats selects the groups, identificar_discos_errors names
 * their disks and rutes_prioritat gives the buttons for an area.
 */
#include "health/errors_windows_investigacio.h"

#include <QRegularExpression>
#include <algorithm>
#include <map>
#include <set>

#include "comu/maquinari_windows.h"
#include "health/actualitzacions.h"
#include "health/salut_discos.h"

namespace vardel {

// Nothing is read when the set is built: each member is a callable that does its reading when a
// report asks for it. The lambdas copy what the modules return into the investigation's own types
// and carry the error text along with the data, because a reading can hold both. No default is
// assigned here for xarxa and serveis, so those two have to be registered in
// lectors_externs_investigacio before a report for either area can read anything.
LectorsInvestigacio lectors_investigacio_vardel() {
    LectorsInvestigacio l;
    l.mapa_discos = [] {
        const auto llegits = llegir_mapa_discos_errors_windows();
        ParellLectura<std::vector<DiscInvestigat>> r;
        r.error = llegits.error;
        for (const DiscFisicWindows& d : llegits.dades)
            r.dades.push_back({static_cast<int>(d.number), d.friendly_name, d.model, d.bus_type,
                               d.drive_letters, d.health_status, d.operational_status, d.serial_number,
                               d.letters_error, d.model_error});
        return r;
    };
    l.salut_discos = [] { return llegir_salut_discos_amb_temperatures(); };
    l.actualitzacions = [](int limit) {
        const auto llegides = llegir_historial_windows_update(limit);
        ParellLectura<std::vector<ActualitzacioInvestigada>> r;
        r.error = llegides.error;
        for (const EntradaHistorialActualitzacio& h : llegides.dades)
            r.dades.push_back({static_cast<int>(h.result_code), h.date, h.date_raw, h.title, h.hresult});
        return r;
    };
    l.maquinari = [] {
        const ResumMaquinari r = llegir_maquinari_windows();
        MaquinariInvestigat m;
        // The errors are copied before the test on data, so a reading that gave no inventory at
        // all still reaches the report with its reasons. The other fields then stay as
        // MaquinariInvestigat leaves them.
        m.errors = r.errors;
        if (r.data) {
            m.manufacturer = r.data->Computer.Manufacturer;
            m.model = r.data->Computer.Model;
            m.bios_manufacturer = r.data->BIOS.Manufacturer;
            m.bios_version = r.data->BIOS.Version;
            for (const ProcessadorMaquinari& p : r.data->Processors)
                m.processors.push_back({p.Name, p.Cores, p.Logical});
        }
        return m;
    };
    l.arrencades = [](int dies) { return llegir_arrencades_apagades_windows(dies); };
    // The registered readers are applied last so that they win over the defaults above. Each is
    // tested first, since copying an unset one would wipe out a working default.
    const LectorsInvestigacio& externs = lectors_externs_investigacio();
    if (externs.mapa_discos) l.mapa_discos = externs.mapa_discos;
    if (externs.salut_discos) l.salut_discos = externs.salut_discos;
    if (externs.xarxa) l.xarxa = externs.xarxa;
    if (externs.serveis) l.serveis = externs.serveis;
    if (externs.actualitzacions) l.actualitzacions = externs.actualitzacions;
    if (externs.maquinari) l.maquinari = externs.maquinari;
    if (externs.arrencades) l.arrencades = externs.arrencades;
    return l;
}

// One object lives for the whole process and is handed out by reference, so a caller registers a
// reader by assigning to a member. lectors_investigacio_vardel copies the members, which means a
// later assignment affects the sets built after it and not those already made.
LectorsInvestigacio& lectors_externs_investigacio() {
    static LectorsInvestigacio externs;
    return externs;
}

namespace {

// A disk of the map by its model; a model a failed query left unread is said so.
QString model_disc(const DiscInvestigat& d) {
    // The two names are tried before model_error is looked at, so a disk whose model query failed
    // but which has a friendly name is still shown by that name.
    return !d.friendly_name.trimmed().isEmpty() ? d.friendly_name.trimmed()
           : !d.model.trimmed().isEmpty()       ? d.model.trimmed()
           : !d.model_error.isEmpty()           ? QStringLiteral("model no llegit")
                                                : QStringLiteral("model no informat");
}

// Its letters; letters a failed query did not read are no disk without letters.
QString lletres_disc(const DiscInvestigat& d, const QString& no_llegides) {
    // The error is tested before the list: with letters_error set, letters that did arrive are not
    // shown either, as the list may be partial. The caller supplies the wording because one text
    // needs a full phrase and the other already has the label "unitat(s)" in front.
    return !d.letters_error.isEmpty()  ? no_llegides
           : d.drive_letters.isEmpty() ? QStringLiteral("sense lletra d'unitat")
                                       : d.drive_letters.join(QStringLiteral(", "));
}

}  // namespace

// Takes the disk number from a kernel device path. "\Device\Harddisk1\DR1" gives 1, while
// "\Device\HarddiskVolume3" gives nothing, because the digits must follow "harddisk" directly;
// that keeps volume numbers from being taken for disk numbers. After the digits there must be a
// backslash or the end of the text.
std::optional<long long> numero_disc_dispositiu(const QString& device) {
    static const QRegularExpression re(QStringLiteral("^\\\\device\\\\harddisk(\\d+)(?:\\\\|$)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(device.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    // The pattern accepts a run of digits of any length, so the conversion can still overflow. In
    // that case the result is nullopt and not the 0 that toLongLong returns on failure, which
    // would point to disk 0.
    bool ok = false;
    const long long n = m.captured(1).toLongLong(&ok);
    return ok ? std::optional<long long>(n) : std::nullopt;
}

// Looks at the device path alone and not at the message, so a true result means
// identificar_discos_errors has at least one group to name. An empty list gives false.
bool algun_grup_de_disc(const std::vector<GrupErrorsWindows>& grups) {
    return std::any_of(grups.begin(), grups.end(), [](const GrupErrorsWindows& g) {
        return numero_disc_dispositiu(g.device).has_value();
    });
}

// Fills device_name in place and returns the same vector it was given, so a call can be chained
// without a copy. Groups whose device is not a numbered disk end with an empty device_name.
std::vector<GrupErrorsWindows>& identificar_discos_errors(
    std::vector<GrupErrorsWindows>& grups, const ParellLectura<std::vector<DiscInvestigat>>& mapa) {
    for (auto& g : grups) {
        // Cleared before any test, so running this again with a newer map cannot leave the name of
        // an earlier disk on a group.
        g.device_name.clear();
        const auto n = numero_disc_dispositiu(g.device);
        if (!n) continue;
        // Points into mapa.dades, which outlives the loop. The first disk with the number is
        // taken.
        const DiscInvestigat* disc = nullptr;
        for (const auto& d : mapa.dades) {
            if (d.number == *n) {
                disc = &d;
                break;
            }
        }
        if (!disc) {
            // Absent from a map that was not read whole says nothing of which disk it was.
            g.device_name = QStringLiteral("%1 · disc no identificat (%2)")
                                .arg(g.device.trimmed(),
                                     mapa.error ? QStringLiteral("el mapa de discos no s'ha pogut llegir")
                                                : QStringLiteral("ara no consta entre els discos presents"));
            continue;
        }
        // The number is filled in first and the two texts together in one arg call. That call
        // replaces both places in a single pass, so a "%3" inside a model name would not be taken
        // for a placeholder. Disk 1 with letters C and D reads "Disc 1 · model · C:, D:" if the
        // map gives its letters with the colon.
        g.device_name =
            QStringLiteral("Disc %1 · %2 · %3")
                .arg(*n)
                .arg(model_disc(*disc), lletres_disc(*disc, QStringLiteral("lletres no llegides")));
    }
    return grups;
}

// The area has to match exactly, since it is one of the program's own labels. The name is compared
// without regard to case, as grups_relacionats and rutes_prioritat do too.
bool es_familia_deviceassociation(const QString& area, const QString& name) {
    return area == QLatin1StringView("Dispositius") &&
           name.compare(QLatin1StringView("DeviceAssociation"), Qt::CaseInsensitive) == 0;
}

// Collects the groups a report is about. The focus, when there is one, comes first and is taken
// without a check of its family, because the user chose it; the rest keep the order of grups. The
// result holds copies, so the report does not depend on the caller's list staying as it was.
std::vector<GrupErrorsWindows> grups_relacionats(const QString& area, const QString& name,
                                                 const std::optional<GrupErrorsWindows>& focus,
                                                 const std::vector<GrupErrorsWindows>& grups) {
    std::vector<GrupErrorsWindows> sortida;
    // Identity of a group without its count, last time or message. A focus copied earlier
    // therefore still matches its entry in a list where those values have moved on, and is not
    // listed twice.
    auto mateix = [](const GrupErrorsWindows& a, const GrupErrorsWindows& b) {
        return a.log == b.log && a.provider == b.provider && a.id == b.id && a.level == b.level &&
               a.app_key == b.app_key && a.subject_key == b.subject_key;
    };
    if (focus) sortida.push_back(*focus);
    for (const auto& g : grups) {
        if (focus && mateix(g, *focus)) continue;
        // The family is worked out from the group itself by familia_error_windows, so area and
        // name must be values which that function produces.
        const auto f = familia_error_windows(g);
        if (f.area != area) continue;
        // An empty name takes the whole area; otherwise the family must match too.
        if (!name.isEmpty() && f.name.compare(name, Qt::CaseInsensitive) != 0) continue;
        sortida.push_back(g);
    }
    return sortida;
}

// Gives the buttons that lead from a report to other modules, in the order they are listed. The
// areas here are the same ones construir_informe_investigacio has a specific check for, and its
// advice names these destinations, so a change to one place has to be carried to the other. An
// area with no route gives an empty list.
std::vector<RutaPrioritat> rutes_prioritat(const QString& area, const QString& name) {
    // Labels are UTF-16 literals so that accented text would survive whatever the compiler's
    // narrow encoding is; the openers are plain ASCII identifiers, for which Latin-1 is enough.
    auto r = [](const char16_t* label, const char* opener) {
        return RutaPrioritat{QString::fromUtf16(label), QString::fromLatin1(opener)};
    };
    if (area == QLatin1StringView("Disc / fitxers"))
        return {r(u"ANAR A SALUT DISCOS", "veure_salut_discos"),
                r(u"ANAR A DISPOSITIUS / USB", "obrir_dispositius_usb")};
    if (area == QLatin1StringView("Xarxa")) return {r(u"ANAR A XARXA", "obrir_xarxa_windows")};
    if (area == QLatin1StringView("Serveis"))
        return {r(u"ANAR A PROCESSOS / SERVEIS", "obrir_processos_serveis")};
    if (area == QLatin1StringView("Actualitzacions"))
        return {r(u"ANAR A WINDOWS UPDATE", "obrir_actualitzacions_windows")};
    if (area == QLatin1StringView("Maquinari"))
        return {r(u"ANAR A MAQUINARI", "obrir_maquinari_windows"),
                r(u"ANAR A CONTROLADORS", "obrir_controladors_windows")};
    // Within Sistema just the Kernel-Power family has a destination. Another Sistema family falls
    // through to the empty list at the end.
    if (area == QLatin1StringView("Sistema") &&
        name.compare(QLatin1StringView("Kernel-Power"), Qt::CaseInsensitive) == 0)
        return {r(u"ANAR A ARRENCADES / APAGADES", "obrir_arrencades_apagades")};
    if (area == QLatin1StringView("Aplicacions"))
        return {r(u"ANAR A PROGRAMES", "obrir_programes_instal_lats"),
                r(u"ANAR A PROCESSOS / SERVEIS", "obrir_processos_serveis")};
    return {};
}

namespace {

// Gives a dash for blank text, so a field Windows left empty shows as a gap in the line and not as
// a missing word.
QString guio(const QString& text) {
    return text.trimmed().isEmpty() ? QStringLiteral("—") : text.trimmed();
}

// What one check hands back to the report. linies go into section 2 as they are, conclusio is the
// single verdict of section 3, and passos are numbered in section 4, so they must not carry
// numbers of their own.
struct Comprovacio {
    QStringList linies;
    QString conclusio;
    QStringList passos;
};

// The disk number a group names: its event's device, or for a group whose event named no device
// the message's "HarddiskN" (a translated message may only say "disc 1", and names no disk then).
std::vector<long long> numeros_disc(const GrupErrorsWindows& g) {
    // Not tied to the start of the text, unlike the pattern for device paths, because here the
    // number sits somewhere inside a sentence. The digits must still follow "harddisk" directly,
    // so "HarddiskVolume3" gives no disk.
    static const QRegularExpression re(QStringLiteral("harddisk(\\d+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    std::vector<long long> sortida;
    // A device that is present settles the matter alone. If it has no disk number the result is
    // empty and the message is not searched, since a number found there could belong to something
    // other than the event's own device.
    if (!g.device.isEmpty()) {
        if (const auto n = numero_disc_dispositiu(g.device)) sortida.push_back(*n);
        return sortida;
    }
    auto it = re.globalMatch(g.message);
    while (it.hasNext()) sortida.push_back(it.next().captured(1).toLongLong());
    return sortida;
}

// Crosses three sources by disk number: the events, the disk map and the health reading. The
// verdict is gathered in flags while the lines are written and chosen at the end, so one bad disk
// among several good ones is enough to change it.
Comprovacio comprovar_disc(const EntradaInvestigacio& e, const LectorsInvestigacio& l) {
    Comprovacio c;
    const auto mapa = l.mapa_discos();
    const auto salut = l.salut_discos();
    // Each disk's events are its own: a group counts for the disk its event names, never for
    // another disk of the same source.
    std::map<long long, int> per_disc;
    int sense_disc = 0;
    // Adds up events and not groups: two groups of 3 and 4 events on disk 1 give per_disc[1] = 7.
    // Groups that name no disk go to sense_disc, which keeps them in the verdict without blaming a
    // disk.
    for (const auto& g : e.related) {
        const auto numeros = numeros_disc(g);
        if (numeros.empty()) sense_disc += g.count;
        for (long long n : numeros) per_disc[n] += g.count;
    }
    if (!per_disc.empty()) {
        QStringList noms;
        // std::map keeps its keys in order, so the disks come out by ascending number here and in
        // the loop below.
        for (const auto& [n, _] : per_disc) noms << QStringLiteral("Harddisk%1").arg(n);
        c.linies << QStringLiteral("Windows es refereix a: ") + noms.join(QStringLiteral(", ")) + u'.';
    } else {
        c.linies << QStringLiteral(
            "El missatge no dona un número Harddisk que pugui relacionar automàticament.");
    }
    // tots_bons starts true and is taken away by the first doubt, but it starts false with no disk
    // named, since then nothing was shown to be healthy. repetit is judged per disk: one event on
    // disk 0 and one on disk 1 are not a repetition, while two on the same disk, or two without a
    // disk, are.
    bool revisar = false, vigilar = false, tots_bons = !per_disc.empty(), repetit = sense_disc > 1;
    for (const auto& [n, vegades] : per_disc) {
        repetit = repetit || vegades > 1;
        const DiscInvestigat* disc = nullptr;
        for (const auto& d : mapa.dades) {
            if (d.number == n) {
                disc = &d;
                break;
            }
        }
        // The health reading is not looked up for a disk missing from the map. A number may have
        // passed to another device since the event, and without the map entry there is nothing to
        // tell the reader which disk the health would belong to.
        if (!disc) {
            tots_bons = false;
            // Absent from a map that was not read whole says nothing of where the disk went.
            c.linies << (mapa.error
                             ? QStringLiteral("Harddisk%1: no el puc identificar; el mapa de discos no s'ha "
                                              "pogut llegir sencer. · %2 esdeveniment(s)")
                             : QStringLiteral("Harddisk%1: ara no el puc identificar entre els discos "
                                              "presents. Podria haver estat un USB/disc extern que ja no "
                                              "està connectat. · %2 esdeveniment(s)"))
                            .arg(n)
                            .arg(vegades);
            continue;
        }
        const QString model = model_disc(*disc);
        const QString lletres = lletres_disc(*disc, QStringLiteral("no llegides"));
        c.linies << QStringLiteral(
                        "Harddisk%1 = %2 · bus %3 · unitat(s) %4 · salut %5 · estat %6 · %7 esdeveniment(s)")
                        .arg(n)
                        .arg(model, guio(disc->bus_type), lletres, guio(disc->health_status),
                             guio(disc->operational_status.join(QStringLiteral(", "))))
                        .arg(vegades);
        if (!disc->serial_number.trimmed().isEmpty())
            c.linies << QStringLiteral("   Sèrie: ") + disc->serial_number.trimmed();
        // These are failures for this one disk, apart from mapa.error, which concerns the whole
        // reading. They are shown to the reader but do not alter the verdict flags.
        for (const QString& falla : {disc->letters_error, disc->model_error})
            if (!falla.isEmpty())
                c.linies << QStringLiteral("   Mapa de discos: lectura parcial (%1).").arg(falla);
        const QString salut_mapa = disc->health_status.trimmed();
        // Two separate tests because a blank health is not a bad one. Blank takes away tots_bons,
        // as nothing was confirmed; a value other than Healthy also sets revisar, which leads to
        // the most serious verdict.
        if (salut_mapa.compare(QLatin1StringView("healthy"), Qt::CaseInsensitive) != 0) tots_bons = false;
        if (!salut_mapa.isEmpty() &&
            salut_mapa.compare(QLatin1StringView("healthy"), Qt::CaseInsensitive) != 0)
            revisar = true;
        // The physical disk is the same disk when Windows gives it the disk's number.
        const SalutDisc* fisic = nullptr;
        for (const auto& s : salut.dades) {
            // device_id is text, so the number is turned into text and not the other way round.
            // "1" matches disk 1, and an id that is not a number simply matches nothing.
            if (s.device_id.trimmed() == QString::number(n)) {
                fisic = &s;
                break;
            }
        }
        if (!fisic) {
            tots_bons = false;
            // With a failed health reading the absence of this disk proves nothing, so it gets no
            // line of its own and the error is reported once after the loop.
            if (!salut.error)
                c.linies << QStringLiteral("   Salut de discos: Windows no dona la salut del disc número %1.")
                                .arg(n);
            continue;
        }
        const CriteriSalutDisc criteri = criteri_salut_disc(*fisic);
        c.linies << QStringLiteral("   Salut de discos: %1 · %2").arg(criteri.criteri, criteri.explicacio);
        // REVISAR and VIGILAR raise their flags. Of the other verdicts, "BÉ" leaves tots_bons
        // alone and anything else removes it, so an unknown verdict is not counted as good. These
        // strings have to stay equal to the ones criteri_salut_disc returns.
        if (criteri.criteri == QLatin1StringView("REVISAR"))
            revisar = true;
        else if (criteri.criteri == QLatin1StringView("VIGILAR"))
            vigilar = true;
        else if (criteri.criteri != u"BÉ")
            tots_bons = false;
    }
    if (sense_disc > 0 && !per_disc.empty())
        c.linies << QStringLiteral("Sense disc identificat: %1 esdeveniment(s).").arg(sense_disc);
    // Events with no disk may come from one that was not checked, so the verdict cannot say that
    // the health of the source is good, even when the disks that were named are all Healthy.
    if (sense_disc > 0) tots_bons = false;
    if (mapa.error) c.linies << QStringLiteral("Mapa de discos: lectura incompleta (%1).").arg(*mapa.error);
    if (salut.error) {
        tots_bons = false;
        c.linies << QStringLiteral("Salut de discos: lectura incompleta (%1).").arg(*salut.error);
    }
    // The order is the rule: current health comes before the number of events. A single event on a
    // disk that reports bad health is "PROBLEMA ACTUAL", whereas a single event with no sign of
    // trouble is "AÏLLAT". Five events on a Healthy disk with a good verdict give the text with
    // HEALTHY, and five events that name no disk fall to the last one.
    if (revisar) {
        c.conclusio = QStringLiteral("PROBLEMA ACTUAL A REVISAR");
    } else if (vigilar) {
        c.conclusio = QStringLiteral("ERROR DE DISC I LA SALUT ACTUAL DEMANA VIGILAR-LO");
    } else if (!repetit) {
        c.conclusio = QStringLiteral("FET REAL PERÒ AÏLLAT");
    } else if (tots_bons) {
        c.conclusio = QStringLiteral("ERROR REPETIT, PERÒ LA SALUT ACTUAL CONSTA COM HEALTHY");
    } else {
        c.conclusio = QStringLiteral("ERROR REPETIT — CAL IDENTIFICAR EL DISPOSITIU I VIGILAR-LO");
    }
    c.passos = {
        QStringLiteral("Entra a SALUT DISCOS i comprova el dispositiu identificat."),
        QStringLiteral(
            "Si és USB o disc extern, revisa també DISPOSITIUS / USB i prova un altre port o cable "
            "si es repeteix."),
        QStringLiteral(
            "Si la salut deixa de ser Healthy o l'error es repeteix sovint, fes còpia de les dades "
            "abans de fer cap altra cosa."),
        QStringLiteral("Vardel no repara el disc des d'aquesta pantalla: et porta fins a la porta i tu "
                       "decideixes el següent pas.")};
    return c;
}

// A network driver's event names its adapter as its own value (the miniport's description, which
// Get-NetAdapter gives as InterfaceDescription); its "\\Device\\NDMPn" is a number NDIS hands out
// that no adapter reading carries, so an event without the description is tied to no adapter.
Comprovacio comprovar_xarxa(const std::vector<GrupErrorsWindows>& related, const LectorsInvestigacio& l) {
    Comprovacio c;
    // The error and the data are used together: adapters that were read still count when r.error
    // is set. What the error changes is the meaning of an adapter that is not found.
    const auto r = l.xarxa();
    auto actiu = [](const AdaptadorInvestigat& a) {
        return a.status.trimmed().compare(QLatin1StringView("up"), Qt::CaseInsensitive) == 0;
    };
    // Two lists without duplicates, compared without regard to case. A group goes to the device
    // list just when it has no adapter name, so an event is not explained twice.
    QStringList nomenats, dispositius_sols;
    for (const auto& g : related) {
        const QString nom = g.adapter.trimmed();
        if (!nom.isEmpty()) {
            if (!nomenats.contains(nom, Qt::CaseInsensitive)) nomenats << nom;
        } else if (!g.device.trimmed().isEmpty() &&
                   !dispositius_sols.contains(g.device.trimmed(), Qt::CaseInsensitive)) {
            dispositius_sols << g.device.trimmed();
        }
    }
    int trobats = 0, inactius = 0, absents = 0;
    if (!nomenats.isEmpty()) c.linies << QStringLiteral("Adaptador(s) que nomenen els esdeveniments:");
    // The limit of 8 applies to the lines alone. The counters cover all the names, so the verdict
    // does not depend on what fits in the report.
    for (qsizetype i = 0; i < nomenats.size(); ++i) {
        const QString& nom = nomenats[i];
        const AdaptadorInvestigat* adaptador = nullptr;
        for (const auto& a : r.dades) {
            // Compared whole and against the description, not the adapter's own name, because the
            // description is the value that the event carries. Part of a name is not accepted, as
            // similar adapters can share most of it.
            if (a.description.trimmed().compare(nom, Qt::CaseInsensitive) == 0) {
                adaptador = &a;
                break;
            }
        }
        if (!adaptador) {
            ++absents;
            if (i < 8)
                c.linies << (r.error ? QStringLiteral(
                                           "- %1 · no el puc comprovar; la lectura de xarxa és incompleta")
                                     : QStringLiteral("- %1 · no consta entre els adaptadors presents ara"))
                                .arg(nom);
            continue;
        }
        ++trobats;
        if (!actiu(*adaptador)) ++inactius;
        if (i < 8)
            c.linies << QStringLiteral("- %1 · %2 · estat %3 · %4 · IPv4 %5")
                            .arg(guio(adaptador->name), guio(adaptador->description), guio(adaptador->status),
                                 guio(adaptador->link_speed), guio(adaptador->ipv4));
    }
    if (!dispositius_sols.isEmpty())
        c.linies << QStringLiteral(
                        "Els esdeveniments de %1 no nomenen l'adaptador, i cap lectura d'adaptadors "
                        "no porta aquest número de dispositiu: no els puc lligar a cap adaptador.")
                        .arg(dispositius_sols.mid(0, 8).join(QStringLiteral(", ")));
    if (nomenats.isEmpty() && dispositius_sols.isEmpty())
        c.linies << QStringLiteral("Els esdeveniments no nomenen cap adaptador que Vardel pugui comprovar.");
    // Adapters that were found decide first, and one inactive among them is enough: with two found
    // and one down, the verdict is "NO CONSTA ACTIU". Missing adapters settle it when none was
    // found. The last branch is for events that name no adapter, and describes the present state
    // without linking it to the error.
    if (trobats > 0) {
        c.conclusio = inactius > 0
                          ? QStringLiteral("ERROR REGISTRAT; L'ADAPTADOR IMPLICAT NO CONSTA ACTIU ARA")
                          : QStringLiteral("ERROR REGISTRAT; L'ADAPTADOR IMPLICAT RESPON ARA");
    } else if (absents > 0) {
        c.conclusio =
            r.error ? QStringLiteral("ORIGEN EXACTE NO CONFIRMAT · NO HE POGUT COMPROVAR ELS ADAPTADORS")
                    : QStringLiteral("ERROR REGISTRAT; L'ADAPTADOR IMPLICAT JA NO CONSTA ENTRE ELS PRESENTS");
    } else {
        std::vector<const AdaptadorInvestigat*> actius;
        for (const auto& a : r.dades)
            if (actiu(a)) actius.push_back(&a);
        // Active adapters that were read are valid evidence even in a partial reading, so they are
        // looked at before r.error. With none active the error is tested next, because an
        // incomplete list cannot show that no adapter is up.
        if (!actius.empty()) {
            c.linies << QStringLiteral(
                "No puc lligar l'error a un adaptador concret, però ara hi ha adaptadors actius:");
            for (size_t i = 0; i < actius.size() && i < 6; ++i)
                c.linies << QStringLiteral("- %1 · %2 · %3")
                                .arg(guio(actius[i]->name), guio(actius[i]->description),
                                     guio(actius[i]->link_speed));
            c.conclusio = QStringLiteral("ORIGEN EXACTE NO CONFIRMAT; LA XARXA TÉ CONNECTIVITAT ACTUAL");
        } else if (r.error) {
            c.conclusio = QStringLiteral("ORIGEN EXACTE NO CONFIRMAT · NO HE POGUT COMPROVAR ELS ADAPTADORS");
        } else {
            c.conclusio = QStringLiteral("ORIGEN EXACTE NO CONFIRMAT I NO VEIG CAP ADAPTADOR ACTIU");
        }
    }
    if (r.error) c.linies << QStringLiteral("Lectura de xarxa incompleta: ") + *r.error;
    c.passos = {
        QStringLiteral("Entra a XARXA: Vardel t'ensenya adaptador, IP, passarel·la i DNS."),
        QStringLiteral(
            "Des d'allà pots fer la prova PC → router → DNS → Internet per saber on es talla el camí."),
        QStringLiteral(
            "No canviïs DNS ni adaptadors només perquè hi ha un error històric; primer comprova si el "
            "problema continua ara.")};
    return c;
}

// The service each event names is its own value, the display name, which the services carry
// too; a service whose name merely appears inside the text is none of them.
Comprovacio comprovar_serveis(const std::vector<GrupErrorsWindows>& related, const LectorsInvestigacio& l) {
    Comprovacio c;
    // Set before the early return below, so that the report has its steps even when no service is
    // named.
    c.passos = {QStringLiteral("Entra a PROCESSOS / SERVEIS i busca el nom que Vardel ha identificat."),
                QStringLiteral("Mira estat, tipus d'inici i executable abans de decidir res."),
                QStringLiteral("Vardel no inicia, atura ni canvia el servei des d'aquesta investigació.")};
    QStringList nomenats;
    for (const auto& g : related) {
        const QString nom = g.service.trimmed();
        if (!nom.isEmpty() && !nomenats.contains(nom, Qt::CaseInsensitive)) nomenats << nom;
    }
    // Returns before calling l.serveis, since with no name to look for the list of services would
    // add nothing.
    if (nomenats.isEmpty()) {
        c.linies << QStringLiteral("Els esdeveniments no nomenen cap servei que Vardel pugui comprovar.");
        c.conclusio = QStringLiteral("SERVEI EXACTE NO CONFIRMAT");
        return c;
    }
    const auto r = l.serveis();
    int en_marxa = 0, aturats = 0, absents = 0;
    for (qsizetype i = 0; i < nomenats.size(); ++i) {
        const QString& nom = nomenats[i];
        const ServeiInvestigat* servei = nullptr;
        for (const auto& s : r.dades) {
            // Either name will do, compared whole and without regard to case: the event's value is
            // normally the display name, and accepting the internal one covers the events that
            // carry it.
            if (s.display_name.trimmed().compare(nom, Qt::CaseInsensitive) == 0 ||
                s.name.trimmed().compare(nom, Qt::CaseInsensitive) == 0) {
                servei = &s;
                break;
            }
        }
        if (!servei) {
            ++absents;
            // Past the tenth name nothing is written, but absents, en_marxa and aturats keep
            // counting, so the verdict still covers every service named.
            if (i < 10)
                c.linies << (r.error ? QStringLiteral(
                                           "- %1 · no el puc comprovar; la lectura de serveis és incompleta")
                                     : QStringLiteral("- %1 · no consta entre els serveis instal·lats ara"))
                                .arg(nom);
            continue;
        }
        // A status other than "running" counts as stopped, including a blank or intermediate one.
        // The verdict is worded to match: it says that the service is not recorded as running, not
        // that it is stopped.
        const bool funciona =
            servei->status.trimmed().compare(QLatin1StringView("running"), Qt::CaseInsensitive) == 0;
        funciona ? ++en_marxa : ++aturats;
        if (i < 10) {
            QString linia =
                QStringLiteral("- %1 (%2) · estat %3 · inici %4")
                    .arg(guio(servei->display_name.trimmed().isEmpty() ? servei->name : servei->display_name),
                         guio(servei->name), guio(servei->status), guio(servei->start_type));
            // A stopped service has no process.
            if (funciona && servei->pid && *servei->pid > 0)
                linia += QStringLiteral(" · PID %1").arg(*servei->pid);
            c.linies << linia;
        }
    }
    // One service not running outweighs the rest. The good verdict needs each named service to
    // have been found: two running and one absent give "SERVEI EXACTE NO CONFIRMAT", or the
    // incomplete reading text when r.error is set.
    if (aturats > 0) {
        c.conclusio = QStringLiteral("EL SERVEI IMPLICAT CONTINUA SENSE CONSTAR EN EXECUCIÓ");
    } else if (en_marxa > 0 && absents == 0) {
        c.conclusio = QStringLiteral("EL SERVEI VA FALLAR, PERÒ ARA CONSTA EN EXECUCIÓ");
    } else if (r.error) {
        c.conclusio = QStringLiteral("NO HE POGUT COMPROVAR ELS SERVEIS · LECTURA INCOMPLETA");
    } else {
        c.conclusio = QStringLiteral("SERVEI EXACTE NO CONFIRMAT");
    }
    if (r.error) c.linies << QStringLiteral("Lectura de serveis incompleta: ") + *r.error;

    return c;
}

// Returns the first KB number in normal form, so "Update (kb1234567)" gives "KB1234567", or an
// empty string when there is none. The word boundaries with 6 to 8 digits reject a longer number
// instead of cutting it short.
QString kb_de(const QString& text) {
    static const QRegularExpression re(QStringLiteral("\\bKB(\\d{6,8})\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(text);
    return m.hasMatch() ? QStringLiteral("KB") + m.captured(1) : QString();
}

// Shows the parsed date to the minute, or the raw text when Windows' date could not be parsed, so
// an undated entry can still be recognised.
QString data_historial(const ActualitzacioInvestigada& a) {
    return a.date ? QStringLiteral("%1 %2").arg(a.date->data.toString(QStringLiteral("yyyy-MM-dd")),
                                                a.date->hora.toString(QStringLiteral("HH:mm")))
                  : guio(a.date_raw);
}

// A history entry is the event's update when it names the same KB (or, with none, the same title)
// and its time falls in the period read, up to a day after the event's newest.
Comprovacio comprovar_actualitzacions(const EntradaInvestigacio& e, const LectorsInvestigacio& l) {
    Comprovacio c;
    // An update failure taken from the event log: how to recognise the update, and the span of
    // time in which a history entry may belong to it.
    struct Fallada {
        QString kb, title;
        QDateTime fins, des_de;
    };
    std::vector<Fallada> del_registre;
    for (const auto& g : e.related) {
        // A group needs both a title and a last_time in exactly this format to be matched. One
        // lacking either is left out, and if that leaves none the report says that the events name
        // no update.
        if (g.update_title.trimmed().isEmpty()) continue;
        const QDateTime t = QDateTime::fromString(g.last_time, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!t.isValid()) continue;
        // last_time is the newest event of the group, so the span reaches back over the period
        // read plus one day, and forward one day. With dies = 7 it runs from 8 days before to 1
        // day after; max keeps at least one day of period when dies is 0 or negative.
        del_registre.push_back({kb_de(g.update_title), g.update_title.trimmed(), t.addDays(1),
                                t.addDays(-std::max(1, e.dies) - 1)});
        c.linies << QStringLiteral("L'esdeveniment nomena: %1 · error %2 · últim: %3")
                        .arg(g.update_title.trimmed(), guio(g.update_error), g.last_time);
    }
    const auto r = l.actualitzacions(100);
    // An entry without a date is not matched, because the same update can fail many times and the
    // time is what ties it to the event. It is then counted among the others.
    auto mateixa = [&](const ActualitzacioInvestigada& a) {
        if (!a.date) return false;
        const QDateTime t = a.date->a_qdatetime();
        const QString kb = kb_de(a.title);
        for (const auto& f : del_registre) {
            // When the event's title has a KB it is the only thing compared, so titles worded
            // differently still match. The whole title is used just when the event gives no KB.
            const bool nom = !f.kb.isEmpty() ? kb.compare(f.kb, Qt::CaseInsensitive) == 0
                                             : a.title.trimmed().compare(f.title, Qt::CaseInsensitive) == 0;
            if (nom && t >= f.des_de && t <= f.fins) return true;
        }
        return false;
    };
    std::vector<const ActualitzacioInvestigada*> confirmades;
    int altres = 0;
    for (const auto& a : r.dades) {
        // Entries with another result_code are left out of both counts, so altres holds failures
        // and not the rest of the history.
        if (a.result_code != 4) continue;
        if (mateixa(a))
            confirmades.push_back(&a);
        else
            ++altres;
    }
    if (del_registre.empty())
        c.linies << QStringLiteral(
            "Els esdeveniments no nomenen cap actualització: no els puc lligar a l'historial.");
    // A match proves the failure even if the history was read in part, so it is tested before
    // r.error. Saying that there is no such failure needs a complete reading, which is why that
    // text comes last.
    if (!confirmades.empty()) {
        c.linies << QStringLiteral("La mateixa actualització, fallada a l'historial de Windows Update:");
        for (size_t i = 0; i < confirmades.size() && i < 8; ++i) {
            const auto* a = confirmades[i];
            c.linies << QStringLiteral("- %1 · %2 · HRESULT %3")
                            .arg(data_historial(*a),
                                 a->title.trimmed().isEmpty() ? QStringLiteral("Actualització")
                                                              : a->title.trimmed(),
                                 a->hresult ? _hresult_hex(a->hresult) : QStringLiteral("—"));
        }
        c.conclusio = QStringLiteral("FALLADA D'ACTUALITZACIÓ CONFIRMADA A L'HISTORIAL");
    } else if (r.error) {
        c.conclusio =
            QStringLiteral("NO HE POGUT COMPROVAR L'HISTORIAL DE WINDOWS UPDATE · LECTURA INCOMPLETA");
    } else {
        c.linies << QStringLiteral(
            "L'historial no conserva cap fallada d'aquesta actualització prop de l'esdeveniment.");
        c.conclusio = QStringLiteral(
            "L'ERROR EXISTEIX A L'ESDEVENIMENT, PERÒ NO EL PUC LLIGAR A UNA FALLADA WUA ACTUAL");
    }
    if (altres > 0)
        c.linies << QStringLiteral(
                        "L'historial té %1 fallada/es més, d'altres actualitzacions o d'altres dates.")
                        .arg(altres);
    if (r.error) c.linies << QStringLiteral("Historial Windows Update incomplet: ") + *r.error;
    c.passos = {
        QStringLiteral(
            "Entra a WINDOWS UPDATE i mira l'actualització concreta, el resultat i el codi d'error."),
        QStringLiteral("Si hi ha reinici pendent, acaba primer el reinici abans de donar l'actualització per "
                       "fallada definitiva."),
        QStringLiteral("Vardel no instal·la ni desinstal·la actualitzacions des d'aquesta investigació.")};
    return c;
}

// Gives the present inventory as context and does not tie the error to a component, since nothing
// in the groups is compared with it. total is the sum of events over all related groups, computed
// by the caller.
Comprovacio comprovar_maquinari(int total, const LectorsInvestigacio& l) {
    Comprovacio c;
    const MaquinariInvestigat m = l.maquinari();
    QString pc = QStringLiteral("PC: %1").arg(guio(m.manufacturer));
    if (!m.model.trimmed().isEmpty()) pc += u' ' + m.model.trimmed();
    c.linies << pc.trimmed();
    c.linies << QStringLiteral("BIOS: %1 · versió %2").arg(guio(m.bios_manufacturer), guio(m.bios_version));
    for (size_t i = 0; i < m.processors.size() && i < 2; ++i) {
        const auto& p = m.processors[i];
        c.linies << QStringLiteral("CPU: %1 · %2 nuclis · %3 lògics")
                        .arg(guio(p.name))
                        .arg(p.cores.value_or(0))
                        .arg(p.logical.value_or(0));
    }
    // At most three errors are shown, so that a reading with many failures does not bury the
    // inventory above them.
    for (qsizetype i = 0; i < m.errors.size() && i < 3; ++i)
        c.linies << QStringLiteral("Lectura maquinari incompleta: ") + m.errors[i];
    // The verdict depends on the count alone: 9 events give "COMPONENT EXACTE ENCARA NO DEMOSTRAT"
    // and 10 give "REPETIT".
    c.conclusio = total >= 10
                      ? QStringLiteral("ERROR DE CAPA DE MAQUINARI REPETIT — CAL REVISAR EL DETALL")
                      : QStringLiteral("ERROR DE MAQUINARI REGISTRAT — COMPONENT EXACTE ENCARA NO DEMOSTRAT");
    c.passos = {QStringLiteral("Entra a MAQUINARI per revisar model, BIOS, CPU, RAM i gràfica."),
                QStringLiteral("Entra a CONTROLADORS si el missatge apunta a un dispositiu o driver."),
                QStringLiteral(
                    "No actualitzis BIOS ni controladors a cegues: primer identifica el component relacionat "
                    "amb l'error.")};
    return c;
}

// Reads the starts and shutdowns again for the same period in place of using the related groups,
// so the verdict rests on what the event reading shows and not on the family's name.
Comprovacio comprovar_kernel_power(int dies, const LectorsInvestigacio& l) {
    Comprovacio c;
    const LecturaArrencadesApagades r = l.arrencades(dies);
    int mostrats = 0;
    for (const auto& e : r.events) {
        if (!es_apagada_inesperada(e.id)) continue;
        // The increment happens for each unexpected shutdown, printed or not. The first eight see
        // 0 to 7 and are written; the ninth sees 8 and is skipped. mostrats above 0 thus means
        // that at least one was found.
        if (mostrats++ >= 8) continue;
        // The raw text is the fallback and a dash the last resort. A time that was parsed and is
        // valid replaces it, converted to local time so that the reader can compare it with a
        // clock.
        QString t = e.time_raw.isEmpty() ? QStringLiteral("—") : e.time_raw;
        if (e.time && e.time->a_qdatetime().isValid())
            t = e.time->a_qdatetime().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        c.linies << QStringLiteral("- %1 · ID %2 · %3").arg(t).arg(e.id).arg(e.event_text);
    }
    // None seen in a reading that failed is no period without them.
    c.conclusio = mostrats > 0 ? QStringLiteral("APAGADA O REINICI INESPERAT CONFIRMAT")
                  : !r.errors.isEmpty()
                      ? QStringLiteral("NO HE POGUT COMPROVAR LES ARRENCADES · LECTURA INCOMPLETA")
                      : QStringLiteral("NO VEIG ALTRES APAGADES INESPERADES EN EL PERÍODE LLEGIT");
    for (const QString& err : r.errors) c.linies << QStringLiteral("Lectura incompleta: ") + err;
    c.passos = {QStringLiteral("Entra a ARRENCADES / APAGADES i mira la línia temporal completa."),
                QStringLiteral(
                    "Un Kernel-Power 41 confirma que Windows no va tancar bé; no diu per si sol si la causa "
                    "va ser corrent, temperatura, bloqueig o maquinari."),
                QStringLiteral(
                    "Busca coincidències de temps amb temperatura, disc o altres errors abans de decidir la "
                    "causa.")};
    return c;
}

// Needs no reader: the application names come out of the groups' own details. The steps point to
// the modules where the present state can be seen.
Comprovacio comprovar_aplicacions(const std::vector<GrupErrorsWindows>& related) {
    Comprovacio c;
    QStringList apps;
    for (const auto& g : related) {
        const auto d = extreure_detalls_application_error(g);
        // The optional can be unset or hold empty text, and both count as not identified. Names
        // are compared exactly, so the same program written with different capitals is listed
        // twice.
        if (d.app && !d.app->isEmpty() && !apps.contains(*d.app)) apps << *d.app;
    }
    if (!apps.isEmpty()) {
        c.linies << QStringLiteral("Aplicació/ns identificada/es: ") +
                        apps.mid(0, 8).join(QStringLiteral(", "));
        c.conclusio = QStringLiteral("ERROR D'APLICACIÓ IDENTIFICAT");
    } else {
        c.conclusio = QStringLiteral("ERROR D'APLICACIÓ REGISTRAT; EXECUTABLE NO IDENTIFICAT");
    }
    c.passos = {
        QStringLiteral(
            "Entra a PROGRAMES per comprovar si l'aplicació continua instal·lada i quina versió tens."),
        QStringLiteral(
            "Entra a PROCESSOS / SERVEIS si el problema està passant ara i vols veure consum o procés "
            "actiu."),
        QStringLiteral(
            "No desinstal·lis ni esborris carpetes només per aquest esdeveniment; primer comprova si el "
            "problema es repeteix.")};
    return c;
}

// For the areas and families without a check of their own. linies stays empty, so section 2 shows
// its heading and nothing below it.
Comprovacio comprovar_altres() {
    Comprovacio c;
    c.conclusio =
        QStringLiteral("ERROR REAL REGISTRAT; VARDEL NO POT DEMOSTRAR AUTOMÀTICAMENT LA CAUSA EXACTA");
    c.passos = {
        QStringLiteral(
            "Llegeix els missatges relacionats de dalt i comprova si coincideixen amb un problema que "
            "hagis notat."),
        QStringLiteral(
            "Si no hi ha símptoma real i és un cas aïllat, no faria canvis només per netejar el Visor "
            "d'esdeveniments."),
        QStringLiteral("Vardel no inventarà una causa quan Windows no dona prou dades.")};
    return c;
}

}  // namespace

// Puts the whole report together and returns it as one text. The readers run inside this call, one
// after another, so it lasts as long as they do and progres is called from the same thread.
// e.related is expected to be filtered already, as grups_relacionats does, because no group is
// discarded here.
QString construir_informe_investigacio(const EntradaInvestigacio& e, const LectorsInvestigacio& lectors,
                                       const std::function<void(const QString&)>& progres) {
    // progres is optional: an empty function is simply skipped, so the report can be built without
    // a window.
    auto avisar = [&](const char16_t* text) {
        if (progres) progres(QString::fromUtf16(text));
    };
    const QString igual(68, u'='), guions(68, u'-');
    // If the count of one group is just a minimum, the sum is one as well, so a single such group
    // marks the total. text_recompte receives both to word it.
    int total = 0;
    bool minim = false;
    for (const auto& g : e.related) {
        total += g.count;
        minim = minim || g.count_minimum;
    }

    QStringList l;
    l << QStringLiteral("INVESTIGACIÓ VARDEL — FINS AL PUNT ON TU DECIDEIXES") << igual
      << QStringLiteral("ÀREA: ") + e.area << QStringLiteral("FAMÍLIA: ") + e.name
      << QStringLiteral("ESDEVENIMENTS AGRUPATS: %1").arg(text_recompte(total, minim)) << QString();
    l << QStringLiteral("1. QUÈ HA REGISTRAT WINDOWS") << guions;
    if (e.related.empty()) {
        l << QStringLiteral("No trobo els grups originals d'aquesta prioritat en la lectura actual.");
    } else {
        // Ten groups are described in detail, while the total above and the check below use all of
        // them. With 13 groups the report lists 10 and adds that there are 3 more.
        for (size_t i = 0; i < e.related.size() && i < 10; ++i) {
            const auto& g = e.related[i];
            l << QStringLiteral("%1. %2 · ID %3 · %4 vegada/es · últim: %5")
                     .arg(i + 1)
                     .arg(g.provider)
                     .arg(g.id)
                     .arg(text_recompte(g.count, g.count_minimum))
                     .arg(g.last_time);
            l << QStringLiteral("   ") + resum_huma_error_windows(g);
            // Spaces are collapsed before measuring, so line breaks in the message neither break
            // the layout nor use up the limit. A text of 420 characters stays whole; one of 421 is
            // cut to 417 plus three dots, 420 again.
            const QString m = col_lapsar_espais(g.message);
            if (!m.isEmpty())
                l << QStringLiteral("   Windows: ") +
                         (m.size() > 420 ? m.left(417) + QStringLiteral("...") : m);
        }
        if (e.related.size() > 10)
            l << QStringLiteral("... i %1 grup(s) relacionat(s) més.").arg(e.related.size() - 10);
    }
    l << QString();

    Comprovacio c;
    // Exactly one check runs, chosen by the same labels as in rutes_prioritat. Each message is
    // sent before its reader starts, so the user sees what is being waited for; an area that
    // matches none goes to comprovar_altres without a message.
    if (e.area == QLatin1StringView("Disc / fitxers")) {
        avisar(u"Identificant els discos físics i l'estat actual...");
        c = comprovar_disc(e, lectors);
    } else if (e.area == QLatin1StringView("Xarxa")) {
        avisar(u"Llegint els adaptadors de xarxa actuals...");
        c = comprovar_xarxa(e.related, lectors);
    } else if (e.area == QLatin1StringView("Serveis")) {
        avisar(u"Buscant el servei que apareix al missatge...");
        c = comprovar_serveis(e.related, lectors);
    } else if (e.area == QLatin1StringView("Actualitzacions")) {
        avisar(u"Llegint l'historial local de Windows Update...");
        c = comprovar_actualitzacions(e, lectors);
    } else if (e.area == QLatin1StringView("Maquinari")) {
        avisar(u"Llegint l'inventari de maquinari actual...");
        // Takes the total and not the groups, as the number of events is all that this check uses
        // from them.
        c = comprovar_maquinari(total, lectors);
    } else if (e.area == QLatin1StringView("Sistema") &&
               e.name.compare(QLatin1StringView("Kernel-Power"), Qt::CaseInsensitive) == 0) {
        avisar(u"Comprovant arrencades i apagades recents...");
        c = comprovar_kernel_power(e.dies, lectors);
    } else if (e.area == QLatin1StringView("Aplicacions")) {
        avisar(u"Preparant el camí de l'aplicació...");
        c = comprovar_aplicacions(e.related);
    } else {
        c = comprovar_altres();
    }
    // Adding one QStringList to another appends its items, so each line of the check becomes a
    // line of the report. The order of the sections is the same for every area.
    l << QStringLiteral("2. QUÈ PUC COMPROVAR ARA") << guions << c.linies;
    l << QString() << QStringLiteral("3. CONCLUSIÓ VARDEL") << guions << c.conclusio;
    l << QString() << QStringLiteral("4. QUÈ FARIA ARA") << guions;
    for (qsizetype i = 0; i < c.passos.size(); ++i) l << QStringLiteral("%1. %2").arg(i + 1).arg(c.passos[i]);
    l << QString() << QStringLiteral("5. LÍMIT D'AQUESTA PANTALLA") << guions
      << QStringLiteral(
             "Aquesta investigació és NOMÉS LECTURA. Vardel t'identifica el problema, t'explica fins on ho "
             "pot demostrar i et porta al mòdul adequat. No toca el Registre ni aplica la reparació per tu "
             "des d'aquí.");
    // The list is joined with line breaks between items and none at the end; the empty strings
    // added above become the blank lines between sections.
    return l.join(u'\n');
}

}  // namespace vardel
