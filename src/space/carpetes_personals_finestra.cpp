#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <algorithm>
#include <memory>

#include "comu/finestra_modul.h"
#include "comu/format.h"
#include "comu/linies_detall.h"
#include "comu/valors.h"
#include "space/carpetes_personals.h"
#include "space/obridors.h"

namespace vardel {

namespace {

QString nom_base(const QString& ruta) {
    const qsizetype barra = std::max(ruta.lastIndexOf(u'/'), ruta.lastIndexOf(u'\\'));
    return barra < 0 ? ruta : ruta.mid(barra + 1);
}

QString data_local(double segons) {
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(segons * 1000.0)).toLocalTime();
    if (!t.isValid()) return QStringLiteral("—");
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

std::vector<ValorTargeta> targetes(const LecturaCarpetesPersonals& r) {
    long long bytes = 0;
    long long fitxers = 0;
    const MesuraCarpetaPersonal* mes_gran = nullptr;
    const FitxerPersonal* fitxer_gran = nullptr;
    for (const MesuraCarpetaPersonal& m : r.folders) {
        bytes += m.bytes;
        fitxers += m.files;
        if (mes_gran == nullptr && m.exists) mes_gran = &m;
        for (const FitxerPersonal& f : m.top) {
            if (fitxer_gran == nullptr || f.size > fitxer_gran->size) fitxer_gran = &f;
        }
    }
    std::vector<ValorTargeta> v;
    v.push_back({bytes_humans(static_cast<double>(bytes)), QStringLiteral("carpetes personals mesurades")});
    v.push_back({numero_humans(static_cast<double>(fitxers)),
                 fitxers == 1 ? QStringLiteral("fitxer llegit") : QStringLiteral("fitxers llegits")});
    if (mes_gran != nullptr) {
        v.push_back({mes_gran->name, bytes_humans(static_cast<double>(mes_gran->bytes))});
    } else {
        v.push_back({QStringLiteral("—"), QString()});
    }
    if (fitxer_gran != nullptr) {
        v.push_back({bytes_humans(static_cast<double>(fitxer_gran->size)), nom_base(fitxer_gran->path)});
    } else {
        v.push_back({QStringLiteral("—"), QString()});
    }
    return v;
}

std::vector<FilaTaula> files(const LecturaCarpetesPersonals& r, const QStringList&) {
    std::vector<FilaTaula> sortida;
    for (size_t i = 0; i < r.folders.size(); ++i) {
        const MesuraCarpetaPersonal& m = r.folders[i];
        FilaTaula f;
        f.valors = {o_guio(m.criterion),
                    o_guio(m.name),
                    o_guio(m.path),
                    numero_humans(static_cast<double>(m.files)),
                    numero_humans(static_cast<double>(m.dirs)),
                    bytes_humans(static_cast<double>(m.bytes)),
                    numero_humans(static_cast<double>(m.errors))};
        f.crus = {m.criterion, m.name, m.path, m.files, m.dirs, m.bytes, m.errors};
        f.registre = static_cast<int>(i);
        sortida.push_back(std::move(f));
    }
    return sortida;
}

std::optional<DetallModul> detall(const LecturaCarpetesPersonals& r, int i) {
    if (i < 0 || i >= static_cast<int>(r.folders.size())) return std::nullopt;
    const MesuraCarpetaPersonal& m = r.folders[static_cast<size_t>(i)];
    DetallModul d;
    d.titol = QStringLiteral("Vardel - Detall carpeta personal");
    d.capcalera = QStringLiteral("DETALL DE CARPETA PERSONAL — NOMÉS LECTURA");
    d.mida = {1080, 720};
    // The criterion's line is followed straight by the folder's, without the usual blank line.
    LiniesDetall l;
    l.camp(QStringLiteral("CRITERI VARDEL"), m.criterion)
        .camp(QStringLiteral("CARPETA"), m.name)
        .camp(QStringLiteral("RUTA"), m.path)
        .si_no(QStringLiteral("EXISTEIX"), m.exists)
        .camp(QStringLiteral("FITXERS"), numero_humans(static_cast<double>(m.files)))
        .camp(QStringLiteral("SUBCARPETES"), numero_humans(static_cast<double>(m.dirs)))
        .camp(QStringLiteral("MIDA"), bytes_humans(static_cast<double>(m.bytes)))
        .camp(QStringLiteral("ERRORS DE LECTURA"), QString::number(m.errors));
    if (!m.incomplete.isEmpty()) l.camp(QStringLiteral("INFORMACIÓ INCOMPLETA"), m.incomplete);
    l.buida().linia(capcalera_fitxers_mes_grans(static_cast<long long>(m.top.size())));
    if (m.top.empty()) l.linia(QStringLiteral("Cap fitxer llegit."));
    for (const FitxerPersonal& f : m.top) {
        l.linia(QStringLiteral("• %1 · %2 · %3")
                    .arg(bytes_humans(static_cast<double>(f.size)), data_local(f.mtime), f.path));
    }
    l.tancament(QStringLiteral("Vardel no ha mogut, comprimit ni esborrat cap fitxer."));
    d.linies = l.linies();
    return d;
}

}  // namespace

void obrir_carpetes_personals(QWidget* parent) {
    DescripcioModul<LecturaCarpetesPersonals, ProgresMesura> d;
    d.titol = QStringLiteral("Vardel - Carpetes personals");
    d.capcalera = QStringLiteral("CARPETES PERSONALS — NOMÉS LECTURA");
    d.subtitol = QStringLiteral(
        "Vardel mesura Escriptori, Documents, Descàrregues, Imatges, Vídeos, Música i OneDrive si existeix. "
        "No mou ni "
        "esborra cap fitxer.");
    d.mida = {1430, 800};
    d.mida_minima = {1030, 620};
    d.nom_fil = QStringLiteral("VardelCarpetesPersonals");
    d.text_lectura = QStringLiteral("Mesurant carpetes personals...");
    d.com_analisi();
    d.targetes = {QStringLiteral("MIDA TOTAL"), QStringLiteral("FITXERS"), QStringLiteral("CARPETA MÉS GRAN"),
                  QStringLiteral("FITXER MÉS GRAN")};
    d.columnes = {
        {QStringLiteral("criteri"), QStringLiteral("Criteri Vardel"), 125, Alineacio::Centre},
        {QStringLiteral("carpeta"), QStringLiteral("Carpeta"), 160, Alineacio::Esquerra},
        {QStringLiteral("ruta"), QStringLiteral("Ruta"), 520, Alineacio::Esquerra},
        {QStringLiteral("fitxers"), QStringLiteral("Fitxers"), 100, Alineacio::Centre},
        {QStringLiteral("subcarpetes"), QStringLiteral("Subcarpetes"), 110, Alineacio::Centre},
        {QStringLiteral("mida"), QStringLiteral("Mida"), 130, Alineacio::Centre},
        {QStringLiteral("errors"), QStringLiteral("Errors lectura"), 110, Alineacio::Centre},
    };
    d.text_seleccio_inicial = QStringLiteral("Selecciona una carpeta per veure els fitxers més grans.");
    d.text_sense_seleccio = QStringLiteral("Selecciona primer una carpeta.");
    // A big or slow folder can take long: a live count, and the measurement can be stopped.
    d.amb_aturar = true;
    d.text_aturant = QStringLiteral("Aturant la mesura...");
    d.llegir_amb_progres = [](CanalTreball<ProgresMesura>& canal) {
        return llegir_carpetes_personals_vardel([&canal] { return canal.aturat(); },
                                                [&canal](const ProgresMesura& p) { canal.progres(p); });
    };
    d.en_progres = [](FinestraModul& f, const ProgresMesura& p) { f.establir_estat(text_progres_mesura(p)); };
    d.valors_targetes = &targetes;
    d.no_ha_llegit_res = [](const LecturaCarpetesPersonals& r) {
        return std::none_of(r.folders.begin(), r.folders.end(),
                            [](const MesuraCarpetaPersonal& m) { return m.readable; });
    };
    d.files = &files;
    d.text_seleccio = [](const LecturaCarpetesPersonals& r, int i) {
        if (i < 0 || i >= static_cast<int>(r.folders.size())) return QString();
        const MesuraCarpetaPersonal& m = r.folders[static_cast<size_t>(i)];
        return QStringLiteral("%1 · %2 · %3")
            .arg(m.name, bytes_humans(static_cast<double>(m.bytes)),
                 compte_humans(m.files, QStringLiteral("fitxer"), QStringLiteral("fitxers")));
    };
    d.detall = &detall;
    d.construir = [](FinestraModul& f) {
        for (int i = 0; i < 4; ++i) {
            if (TargetaResum* t = f.targeta(i)) t->detall()->setMaximumWidth(300);
        }
    };
    obrir_finestra_modul(parent, std::move(d));
}

}  // namespace vardel
