// The devices and USB window: two tabs on the module frame, the warning summary and its
// group window over it.
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "comu/estils.h"
#include "comu/finestra_modul.h"
#include "comu/format.h"
#include "comu/valors.h"
#include "comu/ginys.h"
#include "comu/missatges.h"
#include "comu/parts_lectura.h"
#include "inventory/dispositius_usb.h"
#include "inventory/obridors.h"

namespace vardel {

using namespace Qt::Literals::StringLiterals;

namespace {

struct LecturaDispositiusUsb {
    std::vector<DispositiuPnP> items;
    std::vector<DiscUsb> discs;
    std::optional<QString> err_dev;
    std::optional<QString> err_usb;
};

// A list that failed without giving a single row has no count.
bool pnp_llegits(const LecturaDispositiusUsb& r) {
    return !r.err_dev || !r.items.empty();
}
bool discs_llegits(const LecturaDispositiusUsb& r) {
    return !r.err_usb || !r.discs.empty();
}

// Without the problem codes only the devices whose status says so are known to need a look:
// their count is a lower bound.
ValorTargeta targeta_revisar(bool llegit, int n, const std::vector<DispositiuPnP>& items) {
    ValorTargeta t = targeta_comptador(llegit, n, u"error o codi de problema"_s);
    if (llegit && std::any_of(items.begin(), items.end(), [](const DispositiuPnP& d) { return !d.details_read; }))
        t.valor += u'+';
    return t;
}

// Each query's failure under its part's name; a reason both share, once.
QStringList motius(const LecturaDispositiusUsb& r) {
    return motius_per_parts({{u"els dispositius"_s, r.err_dev}, {u"els discos USB"_s, r.err_usb}});
}

const QStringList FILTRES_DISPOSITIUS = {
    u"PRESENTS"_s, u"TOTS"_s,   u"USB"_s,     u"BLUETOOTH"_s, u"IMPRESSIÓ / IMATGE"_s, u"EMMAGATZEMATGE"_s,
    u"XARXA"_s,    u"ENTRADA"_s, u"ÀUDIO"_s, u"PER REVISAR"_s, u"A VIGILAR"_s,        u"NO PRESENTS"_s};

QString nom_dispositiu(const DispositiuPnP& d) {
    if (!d.name.isEmpty()) return d.name;
    if (!d.description.isEmpty()) return d.description;
    return u"(sense nom)"_s;
}

QString text_present(const std::optional<bool>& p) {
    if (!p) return u"—"_s;
    return *p ? u"Sí"_s : u"No"_s;
}

bool passa_filtre(const DispositiuPnP& d, const QString& filtre) {
    const bool present = d.present.value_or(false);
    if (filtre == u"TOTS") return true;
    if (filtre == u"PER REVISAR") return d.criterion == u"REVISAR";
    if (filtre == u"A VIGILAR") return d.criterion == u"VIGILAR";
    if (filtre == u"NO PRESENTS") return d.present.has_value() && !*d.present;
    if (filtre == u"PRESENTS" || filtre.isEmpty()) return present;
    // "USB" and the other families: that family, present now.
    return present && d.family == filtre;
}

std::vector<int> dispositius_mostrats(const std::vector<DispositiuPnP>& llista, const QString& filtre) {
    std::vector<int> index;
    for (int i = 0; i < static_cast<int>(llista.size()); ++i) {
        if (passa_filtre(llista[static_cast<std::size_t>(i)], filtre)) index.push_back(i);
    }
    auto de = [&](int i) -> const DispositiuPnP& { return llista[static_cast<std::size_t>(i)]; };
    std::stable_sort(index.begin(), index.end(), [&](int a, int b) {
        const DispositiuPnP& x = de(a);
        const DispositiuPnP& y = de(b);
        const int ca = ordre_criteri_dispositiu(x.criterion), cb = ordre_criteri_dispositiu(y.criterion);
        if (ca != cb) return ca < cb;
        if (x.family != y.family) return x.family < y.family;
        return x.name.compare(y.name, Qt::CaseInsensitive) < 0;
    });
    return index;
}

DetallModul detall_dispositiu(const DispositiuPnP& d) {
    DetallModul det;
    det.titol = u"Vardel - Detall de dispositiu"_s;
    det.capcalera = u"DETALL DEL DISPOSITIU — NOMÉS LECTURA"_s;
    det.mida = {930, 650};
    det.mida_minima = {700, 500};
    det.linies = LiniesDetall()
                     .camp(u"CRITERI VARDEL"_s, d.criterion)
                     .camp(u"EXPLICACIÓ"_s, d.explanation)
                     .buida()
                     .camp(u"DISPOSITIU"_s, d.name)
                     .camp(u"DESCRIPCIÓ"_s, d.description)
                     .camp(u"FAMÍLIA VARDEL"_s, d.family)
                     .camp(u"CLASSE WINDOWS"_s, d.class_)
                     .camp(u"FABRICANT"_s, d.manufacturer)
                     .buida()
                     .camp(u"ESTAT WINDOWS"_s, d.status)
                     .camp(u"PRESENT ARA"_s, text_present(d.present))
                     .camp(u"CODI DE PROBLEMA"_s,
                           d.details_read ? QString::number(d.problem_code) : u"no llegit"_s)
                     .camp(u"SERVEI / CONTROLADOR"_s, d.service)
                     .buida()
                     .linia(u"INSTANCE ID:"_s)
                     .linia(o_guio(d.instance_id))
                     .tancament(u"Vardel no desactiva, no expulsa, no reinstal·la i no actualitza controladors des "
                                u"d'aquesta pantalla."_s)
                     .linies();
    return det;
}

QString codis_text(const std::vector<long long>& codis, const QString& cap) {
    if (codis.empty()) return cap;
    QStringList t;
    for (const long long c : codis) t << QString::number(c);
    return t.join(u", "_s);
}

void obrir_elements_grup(QWidget* pare, const GrupAvisosDispositius& g) {
    QWidget* w = finestra_secundaria(pare, u"Vardel - Elements del grup"_s, {900, 520});
    auto* d = new QVBoxLayout(w);
    d->setContentsMargins(18, 16, 18, 14);
    d->setSpacing(8);
    d->addWidget(etiqueta_vardel(QStringList{g.criterion, g.manufacturer, g.family}.join(u" — "_s),
                                 u"Title.TLabel"_s, w));
    QStringList linies{u"ESTAT WINDOWS: "_s + g.status, u"ELEMENTS AGRUPATS: "_s + QString::number(g.count),
                       u"CODIS DE PROBLEMA: "_s + codis_text(g.problem_codes, u"cap"_s), QString(), u"ELEMENTS:"_s,
                       QString()};
    for (const QString& nom : g.names) linies << u"• "_s + nom;
    if (g.criterion == u"VIGILAR")
        linies << QString() << u"CRITERI VARDEL:"_s
               << u"No hi ha codi de problema. Vardel no ho considera una avaria clara; ho deixa a VIGILAR."_s;
    auto* text = new QPlainTextEdit(w);
    text->setFrameShape(QFrame::NoFrame);
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setPlainText(linies.join(QLatin1Char('\n')));
    text->setReadOnly(true);
    d->addWidget(text, 1);
    auto* baix = new QHBoxLayout;
    baix->addStretch(1);
    baix->addWidget(boto_tancar(w));
    d->addLayout(baix);
    w->show();
}

void obrir_resum_avisos(QWidget* pare, const std::vector<DispositiuPnP>& items, const std::optional<QString>& error) {
    // Built once from the devices of the moment: a later reading does not change it.
    const auto grups = std::make_shared<std::vector<GrupAvisosDispositius>>(agrupar_avisos_dispositius(&items));
    QWidget* w = finestra_secundaria(pare, u"Vardel - Resum d'avisos de dispositius"_s, {1050, 620}, {760, 480});
    auto* d = new QVBoxLayout(w);
    d->setContentsMargins(18, 16, 18, 14);
    d->setSpacing(8);
    d->addWidget(etiqueta_vardel(u"RESUM D'AVISOS — NOMÉS LECTURA"_s, u"Title.TLabel"_s, w));
    d->addWidget(etiqueta_llarga(u"Vardel agrupa avisos semblants perquè diversos components del mateix paquet no "
                                 u"semblin avaries diferents."_s,
                                 u"Subtitle.TLabel"_s, w));
    auto* taula = new TaulaVardel({{u"criteri"_s, u"Criteri"_s, 100, Alineacio::Centre},
                                   {u"quantitat"_s, u"Elements"_s, 80, Alineacio::Centre},
                                   {u"fabricant"_s, u"Fabricant"_s, 220, Alineacio::Esquerra},
                                   {u"familia"_s, u"Família"_s, 220, Alineacio::Esquerra},
                                   {u"estat"_s, u"Estat Windows"_s, 120, Alineacio::Centre},
                                   {u"codis"_s, u"Codis problema"_s, 140, Alineacio::Centre}},
                                  w);
    std::vector<FilaTaula> files;
    for (std::size_t i = 0; i < grups->size(); ++i) {
        const GrupAvisosDispositius& g = (*grups)[i];
        FilaTaula f;
        f.valors = {g.criterion, QString::number(g.count), g.manufacturer, g.family, g.status,
                    codis_text(g.problem_codes, u"—"_s)};
        f.registre = static_cast<int>(i);
        files.push_back(std::move(f));
    }
    taula->afegir_files(std::move(files));
    d->addWidget(taula, 1);
    // A failed reading has no warnings to group, which is not the same as none.
    d->addWidget(etiqueta_llarga(error && items.empty()
                                     ? u"Vardel no ha pogut llegir els dispositius: "_s + *error
                                 : grups->empty() ? u"Windows no ha deixat cap avís agrupable."_s
                                                  : u"%1 grups d'avisos. REVISAR = error/codi de problema · VIGILAR = "
                                                    u"estat irregular sense codi."_s.arg(grups->size()),
                                 u"CardSmall.TLabel"_s, w));
    auto* baix = new QHBoxLayout;
    baix->addStretch(1);
    auto* veure = new QPushButton(u"Veure elements"_s, w);
    baix->addWidget(veure);
    baix->addWidget(boto_tancar(w));
    d->addLayout(baix);
    QObject::connect(veure, &QPushButton::clicked, w, [w, taula, grups] {
        protegir_accio(w, u"Vardel - Dispositius"_s, [&] {
            const int f = taula->fila_seleccionada();
            if (f < 0) {
                missatge_info(w, u"Vardel"_s, u"Selecciona primer un grup."_s);
                return;
            }
            obrir_elements_grup(w, grups->at(static_cast<std::size_t>(taula->fila(f).registre)));
        });
    });
    w->show();
}

}  // namespace

void obrir_dispositius_usb(QWidget* parent) {
    using R = LecturaDispositiusUsb;
    DescripcioModul<R> d;
    d.titol = u"Vardel - Dispositius i USB"_s;
    d.titol_error = u"Vardel - Dispositius"_s;
    d.capcalera = u"DISPOSITIUS I USB — NOMÉS LECTURA"_s;
    d.subtitol = u"Vardel separa els dispositius que Windows coneix dels que estan presents ara, i mostra els que "
                 u"Windows marca amb problema. No desactiva, no expulsa ni reinstal·la res."_s;
    d.mida = {1380, 800};
    d.mida_minima = {1060, 650};
    d.nom_fil = u"VardelDispositiusUSB"_s;
    d.estil_pestanyes = u"VardelDevices.TNotebook"_s;
    d.targetes = {u"DISPOSITIUS PRESENTS"_s, u"USB PRESENTS"_s, u"PER REVISAR"_s, u"A VIGILAR"_s, u"DISCOS USB"_s};

    d.llegir_amb_estat = [](const std::function<void(const QString&)>& estat) {
        R r;
        estat(u"Llegint dispositius PnP de Windows..."_s);
        auto dev = llegir_dispositius_windows();
        r.items = std::move(dev.dades);
        r.err_dev = std::move(dev.error);
        estat(u"Llegint discos físics USB..."_s);
        auto usb = llegir_discs_usb_windows();
        r.discs = std::move(usb.dades);
        r.err_usb = std::move(usb.error);
        return r;
    };
    d.valors_targetes = [](const R& r) {
        const ResumDispositius c = resum_dispositius_vardel(&r.items, &r.discs);
        const bool pnp = pnp_llegits(r);
        const bool discs = discs_llegits(r);
        return std::vector<ValorTargeta>{
            targeta_comptador(pnp, c.presents, u"%1 coneguts per Windows"_s.arg(c.total)),
            targeta_comptador(pnp, c.usb, u"USB presents ara"_s),
            targeta_revisar(pnp, c.revisar, r.items),
            targeta_comptador(pnp, c.vigilar, u"estat irregular sense codi d'error"_s),
            targeta_comptador(discs, c.usb_discs, u"discos físics USB"_s),
        };
    };
    d.errors = &motius;
    d.no_ha_llegit_res = [](const R& r) { return !pnp_llegits(r) && !discs_llegits(r); };
    d.estat_final = [](const R& r) {
        const QStringList errors = motius(r);
        if (!errors.isEmpty()) return u"Lectura parcial · "_s + errors.join(u" · "_s);
        const ResumDispositius c = resum_dispositius_vardel(&r.items, &r.discs);
        return u"%1 presents · %2 per revisar · %3 a vigilar · %4 discos USB · només lectura."_s.arg(c.presents)
            .arg(c.revisar)
            .arg(c.vigilar)
            .arg(c.usb_discs);
    };

    PestanyaModul<R> dev;
    dev.titol = u"Dispositius"_s;
    dev.controls = {{u"Filtre:"_s, FILTRES_DISPOSITIUS, 0}};
    dev.text_controls_inicial = u"Selecciona un dispositiu per veure què diu Windows."_s;
    dev.columnes = {{u"criteri"_s, u"Criteri Vardel"_s, 115, Alineacio::Centre},
                    {u"familia"_s, u"Família"_s, 150, Alineacio::Centre},
                    {u"nom"_s, u"Dispositiu"_s, 360, Alineacio::Esquerra},
                    {u"classe"_s, u"Classe Windows"_s, 150, Alineacio::Centre},
                    {u"estat"_s, u"Estat"_s, 90, Alineacio::Centre},
                    {u"present"_s, u"Present"_s, 80, Alineacio::Centre},
                    {u"fabricant"_s, u"Fabricant"_s, 220, Alineacio::Esquerra},
                    {u"problema"_s, u"Codi problema"_s, 100, Alineacio::Centre}};
    dev.text_seleccio_inicial = u"Selecciona una línia per veure el criteri de Vardel."_s;
    dev.text_sense_seleccio = u"Selecciona primer un dispositiu."_s;
    dev.botons = {{u"Resum d'avisos"_s,
                   [](FinestraModul& f) {
                       const R& r = f.resultat<R>();
                       obrir_resum_avisos(&f, r.items, r.err_dev);
                   }}};
    dev.files = [](const R& r, const QStringList& triats) {
        std::vector<FilaTaula> files;
        for (const int i : dispositius_mostrats(r.items, triats.value(0))) {
            const DispositiuPnP& p = r.items[static_cast<std::size_t>(i)];
            FilaTaula f;
            f.valors = {o_guio(p.criterion),
                        o_guio(p.family),
                        nom_dispositiu(p),
                        o_guio(p.class_),
                        o_guio(p.status),
                        text_present(p.present),
                        o_guio(p.manufacturer),
                        p.problem_code == 0 ? u"—"_s : QString::number(p.problem_code)};
            f.registre = i;
            files.push_back(std::move(f));
        }
        return files;
    };
    dev.llegida = [](const R& r, const QStringList&) { return pnp_llegits(r); };
    dev.text_controls = [](const R& r, const QStringList&, int mostrades) {
        return u"%1 dispositius mostrats de %2."_s.arg(mostrades).arg(r.items.size());
    };
    dev.text_seleccio = [](const R& r, int i) {
        const DispositiuPnP& p = r.items.at(static_cast<std::size_t>(i));
        QString nom = !p.name.isEmpty() ? p.name : (!p.description.isEmpty() ? p.description : u"—"_s);
        return QStringList{nom, p.criterion, p.explanation}.join(u" · "_s);
    };
    dev.detall = [](const R& r, int i) {
        return std::optional(detall_dispositiu(r.items.at(static_cast<std::size_t>(i))));
    };

    PestanyaModul<R> usb;
    usb.titol = u"Discos USB"_s;
    usb.text_controls_inicial = u"Discos físics que Windows identifica com USB."_s;
    usb.amb_seleccio = false;
    usb.columnes = {{u"model"_s, u"Model"_s, 320, Alineacio::Esquerra},
                    {u"mida"_s, u"Mida"_s, 120, Alineacio::Dreta},
                    {u"estat"_s, u"Estat"_s, 100, Alineacio::Centre},
                    {u"interficie"_s, u"Interfície"_s, 100, Alineacio::Centre},
                    {u"media"_s, u"Tipus"_s, 180, Alineacio::Esquerra},
                    {u"serial"_s, u"Sèrie"_s, 220, Alineacio::Esquerra},
                    {u"device"_s, u"Dispositiu"_s, 180, Alineacio::Esquerra}};
    usb.files = [](const R& r, const QStringList&) {
        std::vector<FilaTaula> files;
        for (std::size_t i = 0; i < r.discs.size(); ++i) {
            const DiscUsb& u = r.discs[i];
            FilaTaula f;
            f.valors = {o_guio(u.model),      bytes_humans(static_cast<double>(u.size)), o_guio(u.status),
                        o_guio(u.interface),  o_guio(u.media_type),                 o_guio(u.serial),
                        o_guio(u.device_id)};
            f.crus = {u.model, QVariant::fromValue<qulonglong>(u.size)};
            f.registre = static_cast<int>(i);
            files.push_back(std::move(f));
        }
        return files;
    };
    usb.llegida = [](const R& r, const QStringList&) { return discs_llegits(r); };
    usb.text_controls = [](const R& r, const QStringList&, int) {
        return u"%1 discos físics USB detectats."_s.arg(r.discs.size());
    };

    d.pestanyes = {std::move(dev), std::move(usb)};
    obrir_finestra_modul(parent, std::move(d));
}

}  // namespace vardel
