#include <QLabel>

#include "comu/finestra_modul.h"
#include "comu/format.h"
#include "comu/linies_detall.h"
#include "comu/valors.h"
#include "inventory/obridors.h"
#include "inventory/programes_instal_lats.h"

namespace vardel {

namespace {

using Lectura = ParellLectura<std::vector<EntradaPrograma>>;

QString mida(long long bytes, const QString& sense) {
    return bytes > 0 ? bytes_humans(static_cast<double>(bytes)) : sense;
}

// A reading that failed without giving a single program has no count.
bool llegida(const Lectura& l) {
    return !l.dades.empty() || !l.error;
}

std::vector<ValorTargeta> valors_targetes(const Lectura& l) {
    if (!llegida(l)) return std::vector<ValorTargeta>(5, targeta_no_llegida());
    const ResumProgrames r = resum_programes_vardel(l.dades);
    return {{QString::number(r.total), QStringLiteral("entrades d'aplicacions")},
            {mida(r.size_total, QStringLiteral("—")), QStringLiteral("%1 programes informen mida").arg(r.with_size)},
            {QString::number(r.large), QStringLiteral("segons mida declarada")},
            {QString::number(r.duplicate_groups),
             QStringLiteral("%1 entrades · només informatiu").arg(r.duplicate_registry_entries)},
            {QString::number(r.incomplete), QStringLiteral("falta editor o informació descriptiva")}};
}

std::vector<FilaTaula> files(const Lectura& l, const QStringList& triats) {
    std::vector<FilaTaula> sortida;
    for (int i : programes_mostrats(l.dades, triats.value(0), triats.value(1))) {
        const EntradaPrograma& p = l.dades[static_cast<std::size_t>(i)];
        FilaTaula f;
        f.valors = {o_guio(p.criterion),
                    p.duplicate_registry ? QStringLiteral("Sí") : QStringLiteral("No"),
                    o_guio(p.name),
                    o_guio(p.version),
                    o_guio(p.publisher),
                    mida(p.size_bytes, QStringLiteral("—")),
                    o_guio(p.install_date),
                    o_guio(p.origin)};
        f.registre = i;
        sortida.push_back(std::move(f));
    }
    return sortida;
}

const EntradaPrograma* programa(const Lectura& l, int i) {
    if (i < 0 || static_cast<std::size_t>(i) >= l.dades.size()) return nullptr;
    return &l.dades[static_cast<std::size_t>(i)];
}

}  // namespace

void obrir_programes_instal_lats(QWidget* parent) {
    DescripcioModul<Lectura> d;
    d.titol = QStringLiteral("Vardel - Programes instal·lats");
    d.capcalera = QStringLiteral("PROGRAMES INSTAL·LATS — NOMÉS LECTURA");
    d.subtitol = QStringLiteral(
        "Vardel llegeix les entrades d'aplicacions instal·lades de Windows. No desinstal·la, no repara i no executa "
        "cap ordre de desinstal·lació.");
    d.mida = {1450, 810};
    d.mida_minima = {1120, 650};
    d.nom_fil = QStringLiteral("VardelProgramesInstalLats");
    d.text_lectura = QStringLiteral("Llegint programes instal·lats del Registre de Windows...");
    d.targetes = {QStringLiteral("PROGRAMES"), QStringLiteral("MIDA DECLARADA"), QStringLiteral("DE 1 GB O MÉS"),
                  QStringLiteral("ENTRADES REPETIDES"), QStringLiteral("INFO INCOMPLETA")};
    d.controls = {{QStringLiteral("Filtre:"),
                   {QStringLiteral("TOTS"), QStringLiteral("1 GB O MÉS"), QStringLiteral("ENTRADES REPETIDES"),
                    QStringLiteral("INFO INCOMPLETA"), QStringLiteral("SENSE EDITOR"), QStringLiteral("SENSE MIDA")}},
                  {QStringLiteral("Ordenar:"),
                   {QStringLiteral("MIDA"), QStringLiteral("NOM"), QStringLiteral("EDITOR"), QStringLiteral("DATA")}}};
    d.columnes = {{QStringLiteral("criteri"), QStringLiteral("Criteri Vardel"), 135, Alineacio::Centre},
                  {QStringLiteral("repetida"), QStringLiteral("Entrada repetida"), 120, Alineacio::Centre},
                  {QStringLiteral("nom"), QStringLiteral("Programa"), 320, Alineacio::Esquerra},
                  {QStringLiteral("versio"), QStringLiteral("Versió"), 150, Alineacio::Esquerra},
                  {QStringLiteral("editor"), QStringLiteral("Editor"), 260, Alineacio::Esquerra},
                  {QStringLiteral("mida"), QStringLiteral("Mida"), 110, Alineacio::Dreta},
                  {QStringLiteral("data"), QStringLiteral("Data"), 110, Alineacio::Centre},
                  {QStringLiteral("origen"), QStringLiteral("Registre"), 100, Alineacio::Centre}};
    d.text_seleccio_inicial = QStringLiteral("Selecciona un programa per veure el detall.");
    d.text_sense_seleccio = QStringLiteral("Selecciona primer un programa.");
    d.llegir = &llegir_programes_instal_lats_windows;
    d.valors_targetes = &valors_targetes;
    d.files = &files;
    d.llista_llegida = [](const Lectura& l, const QStringList&) { return llegida(l); };
    d.no_ha_llegit_res = [](const Lectura& l) { return !llegida(l); };
    d.construir = [](FinestraModul& f) {
        f.etiqueta_controls()->setText(
            QStringLiteral("La mida és la que declara Windows; alguns programes no la informen."));
    };
    d.en_pintat = [](FinestraModul& f) {
        f.etiqueta_controls()->setText(
            QStringLiteral("%1 mostrats de %2 · entrada repetida és informatiu, no demostra dues instal·lacions.")
                .arg(f.taula()->files_visibles())
                .arg(f.resultat<Lectura>().dades.size()));
    };
    d.estat_final = [](const Lectura& l) {
        if (l.error && !l.error->trimmed().isEmpty()) return QStringLiteral("Lectura parcial · ") + *l.error;
        if (l.dades.empty())
            return QStringLiteral("0 entrades llegides · Windows no ha retornat programes instal·lats.");
        return QStringLiteral("%1 entrades llegides · només lectura.").arg(l.dades.size());
    };
    d.text_seleccio = [](const Lectura& l, int i) {
        const EntradaPrograma* p = programa(l, i);
        if (p == nullptr) return QString();
        return p->name + QStringLiteral(" · ") +
               (p->publisher.trimmed().isEmpty() ? QStringLiteral("editor no informat") : p->publisher) +
               QStringLiteral(" · ") + mida(p->size_bytes, QStringLiteral("mida no informada"));
    };
    d.detall = [](const Lectura& l, int i) -> std::optional<DetallModul> {
        const EntradaPrograma* p = programa(l, i);
        if (p == nullptr) return std::nullopt;
        DetallModul dm;
        dm.titol = QStringLiteral("Vardel - Detall del programa");
        dm.capcalera = QStringLiteral("DETALL DEL PROGRAMA — NOMÉS LECTURA");
        dm.mida = {940, 650};
        dm.mida_minima = {700, 500};
        const QString si = QStringLiteral("Sí");
        const QString no = QStringLiteral("No");
        // The uninstall command is only text here: it is never run nor handed to a shell.
        dm.linies = LiniesDetall()
                        .criteri(p->criterion)
                        .camp(QStringLiteral("PROGRAMA"), p->name)
                        .camp(QStringLiteral("VERSIÓ"), p->version)
                        .camp(QStringLiteral("EDITOR"), p->publisher)
                        .camp(QStringLiteral("MIDA DECLARADA"), mida(p->size_bytes, QStringLiteral("No informada")))
                        .camp(QStringLiteral("DATA D'INSTAL·LACIÓ"), p->install_date)
                        .camp(QStringLiteral("UBICACIÓ"), p->install_location)
                        .buida()
                        .camp(QStringLiteral("ORIGEN DEL REGISTRE"), p->origin)
                        .camp(QStringLiteral("CLAU"), p->registry_key)
                        .si_no(QStringLiteral("WINDOWS INSTALLER"), p->windows_installer, si, no)
                        .si_no(QStringLiteral("ENTRADA REPETIDA NOM+VERSIÓ"), p->duplicate_registry, si, no)
                        .buida()
                        .linia(QStringLiteral("ORDRE DE DESINSTAL·LACIÓ QUE WINDOWS TÉ REGISTRADA:"))
                        .linia(o_guio(p->uninstall))
                        .buida()
                        .linia(QStringLiteral("NOTA VARDEL:"))
                        .linia(QStringLiteral(
                            "Que apareguin dues entrades amb el mateix nom i versió NO demostra que hi hagi dues "
                            "còpies reals del programa. Poden ser components compartits, runtime, MSI, 32/64 bits o "
                            "entrades de reparació."))
                        .linia(QStringLiteral(
                            "Per això Vardel marca 'Entrada repetida' com a informació i no com un problema "
                            "automàtic."))
                        .linia(QStringLiteral("Vardel no executa cap ordre de desinstal·lació des d'aquesta pantalla."))
                        .linies();
        return dm;
    };
    obrir_finestra_modul(parent, std::move(d));
}

}  // namespace vardel
