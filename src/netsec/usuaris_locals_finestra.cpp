#include "comu/finestra_modul.h"
#include "comu/linies_detall.h"
#include "comu/valors.h"
#include "netsec/obridors.h"
#include "netsec/usuaris_locals.h"

namespace vardel {

namespace {

QString data_local(const std::optional<DataHoraIso>& dt) {
    if (!dt) return QStringLiteral("—");
    const QDateTime local = hora_local_vardel(*dt);
    return local.isValid() ? local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("—");
}

const UsuariLocal* registre(const LecturaUsuaris& l, int i) {
    if (i < 0 || static_cast<std::size_t>(i) >= l.users.size()) return nullptr;
    return &l.users[static_cast<std::size_t>(i)];
}

bool mostrat(const UsuariLocal& u, const QString& filtre) {
    if (filtre == u"ACTIUS") return u.enabled;
    if (filtre == u"DESACTIVATS") return !u.enabled;
    if (filtre == u"ADMINISTRADORS") return u.admin == true;
    return true;
}

std::vector<ValorTargeta> valors_targetes(const LecturaUsuaris& l) {
    if (l.users.empty() && !l.errors.isEmpty()) return std::vector<ValorTargeta>(4, targeta_no_llegida());
    long long actius = 0;
    long long admins = 0;
    long long admins_actius = 0;
    bool admin_desconegut = false;
    for (const UsuariLocal& u : l.users) {
        if (u.enabled) ++actius;
        if (!u.admin) admin_desconegut = true;
        if (u.admin == true) {
            ++admins;
            if (u.enabled) ++admins_actius;
        }
    }
    // Members that were not read are not counted as none.
    const ValorTargeta administradors =
        admin_desconegut ? ValorTargeta{QStringLiteral("—"), QStringLiteral("no s'ha pogut llegir el grup")}
                         : ValorTargeta{QString::number(admins), QStringLiteral("%1 membres · %2 actiu(s)")
                                                                    .arg(admins)
                                                                    .arg(admins_actius)};
    return {{QString::number(l.users.size()), QStringLiteral("comptes locals")},
            {QString::number(actius), QStringLiteral("habilitats")},
            administradors,
            {o_guio(l.current_user), QStringLiteral("sessió actual")}};
}

std::vector<FilaTaula> files(const LecturaUsuaris& l, const QStringList& triats) {
    const QString filtre = triats.value(0);
    std::vector<FilaTaula> sortida;
    for (std::size_t i = 0; i < l.users.size(); ++i) {
        const UsuariLocal& u = l.users[i];
        if (!mostrat(u, filtre)) continue;
        FilaTaula f;
        f.valors = {o_guio(u.criterion), o_guio(u.name),           si_no(u.enabled), _bool_cat(u.admin),
                    data_local(u.last_logon), si_no(u.password_required), o_guio(u.sid)};
        f.registre = static_cast<int>(i);
        sortida.push_back(std::move(f));
    }
    return sortida;
}

QString text_admin(const UsuariLocal& u) {
    if (!u.admin) return QStringLiteral("administrador: —");
    return *u.admin ? QStringLiteral("administrador") : QStringLiteral("usuari");
}

std::optional<DetallModul> detall(const LecturaUsuaris& l, int i) {
    const UsuariLocal* u = registre(l, i);
    if (u == nullptr) return std::nullopt;
    DetallModul d;
    d.titol = QStringLiteral("Vardel - Detall usuari");
    d.capcalera = QStringLiteral("DETALL USUARI LOCAL — NOMÉS LECTURA");
    d.mida = {920, 620};
    d.linies = LiniesDetall()
                   .criteri(u->criterion)
                   .camp(QStringLiteral("USUARI"), u->name)
                   .camp(QStringLiteral("NOM COMPLET"), u->full_name)
                   .si_no(QStringLiteral("ACTIU"), u->enabled)
                   .si_no(QStringLiteral("ADMINISTRADOR"), u->admin)
                   .camp(QStringLiteral("SID"), u->sid)
                   .camp(QStringLiteral("DESCRIPCIÓ"), u->description)
                   .buida()
                   .camp(QStringLiteral("ÚLTIM INICI"), data_local(u->last_logon))
                   .si_no(QStringLiteral("WINDOWS OBLIGA CONTRASENYA"), u->password_required)
                   .camp(QStringLiteral("ÚLTIM CANVI CONTRASENYA"), data_local(u->password_last_set))
                   .camp(QStringLiteral("CADUCA"), data_local(u->password_expires))
                   .si_no(QStringLiteral("POT CANVIAR CONTRASENYA"), u->may_change_password)
                   .buida()
                   .linia(QStringLiteral("NOTA: 'Windows obliga contrasenya: NO' no demostra que el compte no tingui "
                                         "contrasenya; indica que aquesta propietat no l'obliga."))
                   .tancament(QStringLiteral("Vardel no ha modificat aquest compte ni cap contrasenya."))
                   .linies();
    return d;
}

}  // namespace

void obrir_usuaris_windows(QWidget* parent) {
    DescripcioModul<LecturaUsuaris> d;
    d.titol = QStringLiteral("Vardel - Usuaris locals");
    d.capcalera = QStringLiteral("USUARIS LOCALS — NOMÉS LECTURA");
    d.subtitol = QStringLiteral(
        "Vardel llegeix comptes locals i administradors. No crea, elimina, habilita, deshabilita ni canvia "
        "contrasenyes.");
    d.mida = {1380, 800};
    d.mida_minima = {1050, 630};
    d.nom_fil = QStringLiteral("VardelUsuaris");
    d.text_lectura = QStringLiteral("Llegint usuaris locals i administradors...");
    d.targetes = {QStringLiteral("USUARIS"), QStringLiteral("ACTIUS"), QStringLiteral("ADMINISTRADORS"),
                  QStringLiteral("USUARI ACTUAL")};
    d.controls = {{QStringLiteral("Filtre:"),
                   {QStringLiteral("TOTS"), QStringLiteral("ACTIUS"), QStringLiteral("DESACTIVATS"),
                    QStringLiteral("ADMINISTRADORS")},
                   0}};
    d.columnes = {{QStringLiteral("criteri"), QStringLiteral("Criteri Vardel"), 130, Alineacio::Centre},
                  {QStringLiteral("usuari"), QStringLiteral("Usuari"), 240, Alineacio::Esquerra},
                  {QStringLiteral("actiu"), QStringLiteral("Actiu"), 90, Alineacio::Centre},
                  {QStringLiteral("admin"), QStringLiteral("Admin"), 90, Alineacio::Centre},
                  {QStringLiteral("ultim"), QStringLiteral("Últim inici"), 180, Alineacio::Esquerra},
                  {QStringLiteral("contrasenya"), QStringLiteral("Windows obliga contrasenya"), 180,
                   Alineacio::Centre},
                  {QStringLiteral("sid"), QStringLiteral("SID"), 430, Alineacio::Esquerra}};
    d.text_seleccio_inicial = QStringLiteral("Selecciona un usuari per veure el detall.");
    d.text_sense_seleccio = QStringLiteral("Selecciona primer un usuari.");
    d.llegir = &llegir_usuaris_windows;
    d.valors_targetes = &valors_targetes;
    d.no_ha_llegit_res = [](const LecturaUsuaris& l) { return l.users.empty(); };
    d.files = &files;
    d.text_acabat = [](const LecturaUsuaris& l) { return QStringLiteral("%1 usuari(s).").arg(l.users.size()); };
    d.text_seleccio = [](const LecturaUsuaris& l, int i) {
        const UsuariLocal* u = registre(l, i);
        if (u == nullptr) return QString();
        return QStringList{o_guio(u->name), u->enabled ? QStringLiteral("actiu") : QStringLiteral("desactivat"),
                           text_admin(*u)}
            .join(QStringLiteral(" · "));
    };
    d.detall = &detall;
    obrir_finestra_modul(parent, std::move(d));
}

}  // namespace vardel
