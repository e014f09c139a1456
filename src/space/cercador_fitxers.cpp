#include "space/cercador_fitxers.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <array>
#include <chrono>
#include <exception>
#include <mutex>
#include <unordered_set>

#include "comu/ajudants_windows.h"
#include "comu/format.h"
#include "comu/rutes_windows.h"
#include "comu/text.h"
#include "plataforma/directoris.h"
#include "plataforma/elevacio.h"
#include "plataforma/entorn.h"
#include "plataforma/fils.h"
#include "plataforma/shell.h"
#include "plataforma/sistema_info.h"
#include "plataforma/unitats.h"
#include "space/analitzador_espai.h"
#include "space/recorregut_paral_lel.h"
#include "space/seguretat_rutes.h"

namespace vardel {

namespace {

using plataforma::Directoris;
using plataforma::EntradaCarpeta;
using plataforma::TipusEntrada;

const QString NOMES_WINDOWS_CERCA = QStringLiteral("Aquesta funció només està disponible a Windows.");

// ---- Normalisation ---------------------------------------------------------------------

// For a byte below 0x80: its letter or digit in lower case, 0 for a sign.
constexpr std::array<char, 128> taula_ascii() {
    std::array<char, 128> t{};
    for (int c = 0; c < 128; ++c) {
        if (c >= 'a' && c <= 'z') t[c] = static_cast<char>(c);
        if (c >= '0' && c <= '9') t[c] = static_cast<char>(c);
        if (c >= 'A' && c <= 'Z') t[c] = static_cast<char>(c - 'A' + 'a');
    }
    return t;
}
constexpr std::array<char, 128> ASCII = taula_ascii();

// Appends one kept character, with the single blank that stands for the signs before it.
struct Escriptor {
    std::string& sortida;
    bool blanc = false;
    void signe() { blanc = true; }
    void lletra(char c) {
        if (blanc && !sortida.empty()) sortida.push_back(' ');
        blanc = false;
        sortida.push_back(c);
    }
};

void normalitzar_unicode(const QString& text, std::string& sortida) {
    // QString folds case one character to one: the full folding's only case that leaves a
    // Latin letter, ß (and ẞ, folded to ß first), is done here.
    QString plegat = text.toCaseFolded();
    plegat.replace(QChar(0x00DF), QStringLiteral("ss"));
    const QString descompost = plegat.normalized(QString::NormalizationForm_KD);
    Escriptor e{sortida};
    for (qsizetype i = 0; i < descompost.size(); ++i) {
        char32_t c = descompost[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < descompost.size() && descompost[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(descompost[i].unicode(), descompost[i + 1].unicode());
            ++i;
        }
        switch (QChar::category(c)) {
            case QChar::Mark_NonSpacing:
            case QChar::Mark_SpacingCombining:
            case QChar::Mark_Enclosing:
                continue;
            default:
                break;
        }
        // A decomposition may give a capital (İ, mathematical letters): still a letter.
        if (c < 128 && ASCII[c] != 0) {
            e.lletra(ASCII[c]);
        } else {
            e.signe();
        }
    }
}

// The normalised form of a UTF-8 name into `sortida` (emptied first). Plain ASCII, nearly
// every name, takes no allocation once `sortida` has grown.
void normalitzar_utf8(std::string_view nom, std::string& sortida) {
    sortida.clear();
    Escriptor e{sortida};
    for (const char b : nom) {
        const auto u = static_cast<unsigned char>(b);
        if (u >= 0x80) {
            sortida.clear();
            normalitzar_unicode(QString::fromUtf8(nom.data(), static_cast<qsizetype>(nom.size())), sortida);
            return;
        }
        if (ASCII[u] != 0) {
            e.lletra(ASCII[u]);
        } else {
            e.signe();
        }
    }
}

void sense_blancs(const std::string& text, std::string& sortida) {
    sortida.clear();
    for (const char c : text) {
        if (c != ' ') sortida.push_back(c);
    }
}

// ---- The walk --------------------------------------------------------------------------

constexpr long long PROGRES_CADA = 500;
constexpr long long LOT_EXAMINATS = 64;

QString format_modificacio(double segons) {
    const auto ms = static_cast<qint64>(segons * 1000.0);
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
    if (!t.isValid()) return QStringLiteral("—");
    return t.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

class Cerca {
public:
    Cerca(const ConsultaCerca& consulta, bool carpetes, const std::atomic<bool>& stop,
          const SortidaCerca& sortida)
        : consulta_(consulta), carpetes_(carpetes), stop_(stop), sortida_(sortida) {}

    FinalCerca executar(const std::string& arrel, int fils);

private:
    struct Local {
        long long examinats = 0;  // not yet added to the shared count
        ConsultaCerca::Rascunys rascunys;
    };

    void posar(MissatgeCerca m) {
        std::lock_guard<std::mutex> bloqueig(mutex_sortida_);
        if (sortida_) sortida_(std::move(m));
    }

    bool acabar() const {
        return tancar_.load(std::memory_order_relaxed) || stop_.load(std::memory_order_relaxed);
    }

    // The walk ends for every walker: nothing more is listed.
    void tancar() { tancar_.store(true); }

    void buidar_examinats(Local& l, const std::string& carpeta) {
        if (l.examinats == 0) return;
        const long long abans = examinats_.fetch_add(l.examinats, std::memory_order_relaxed);
        const long long ara = abans + l.examinats;
        l.examinats = 0;
        if (abans / PROGRES_CADA != ara / PROGRES_CADA && !acabar()) {
            posar(ProgresCerca{ara, trobats_.load(), sense_acces_.load(), qs(carpeta)});
        }
    }

    // Claims one of the result slots; false once the limit is reached.
    bool reservar_resultat() {
        long long n = trobats_.load();
        do {
            if (n >= MAX_RESULTATS_CERCA) return false;
        } while (!trobats_.compare_exchange_weak(n, n + 1));
        if (n + 1 == MAX_RESULTATS_CERCA) {
            limit_.store(true);
            tancar();
        }
        return true;
    }

    void publicar(const std::string& carpeta, const EntradaCarpeta& e) {
        if (!reservar_resultat()) return;
        const std::string ruta = plataforma::unir_ruta(carpeta, e.nom);
        ResultatCerca r;
        r.ruta = qs(ruta);
        r.nom = qs(e.nom);
        r.modificat = QStringLiteral("—");
        if (e.modificacio && e.tipus == TipusEntrada::Fitxer) {
            // Windows' listing carries the file's own size and time.
            r.mida = static_cast<long long>(e.mida_logica);
            r.modificat = format_modificacio(*e.modificacio);
        } else if (const auto info = plataforma::Unitats::actual().info_fitxer(ruta)) {
            if (!info->es_carpeta) r.mida = static_cast<long long>(info->mida_logica);
            r.modificat = format_modificacio(info->modificacio);
        }
        posar(std::move(r));
    }

    void processar(Local& l, const std::string& carpeta, std::vector<std::string>& filles) {
        const auto visitar = [&](const EntradaCarpeta& e) {
            if (acabar()) return false;
            ++l.examinats;
            if (!e.llegida && e.tipus != TipusEntrada::Fitxer && e.tipus != TipusEntrada::Carpeta) {
                sense_acces_.fetch_add(1, std::memory_order_relaxed);
                return true;
            }
            const bool es_carpeta = e.tipus == TipusEntrada::Carpeta;
            if (es_carpeta && !e.unio) {
                std::string filla = plataforma::unir_ruta(carpeta, e.nom);
                // A mount point is a leaf, as a junction: a bind mount would show its files twice.
                if (muntatges_.empty() || muntatges_.count(filla) == 0) filles.push_back(std::move(filla));
            }
            const bool candidat = carpetes_ ? es_carpeta : e.tipus == TipusEntrada::Fitxer;
            if (candidat && consulta_.coincideix(e.nom, l.rascunys)) publicar(carpeta, e);
            if (l.examinats >= LOT_EXAMINATS) buidar_examinats(l, carpeta);
            return true;
        };
        std::uint32_t codi = 0;
        try {
            codi = Directoris::actual().llistar_noms(carpeta, visitar);
        } catch (...) {
            codi = 1;
        }
        if (codi != 0) sense_acces_.fetch_add(1, std::memory_order_relaxed);
        buidar_examinats(l, carpeta);
    }

    // Lists one folder of the walk with the walker's own count. Out of memory or the like
    // ends the whole walk.
    auto processador(Local& l) {
        return [this, &l](const std::string& carpeta, std::vector<std::string>& filles) {
            try {
                processar(l, carpeta, filles);
            } catch (...) {
                sense_acces_.fetch_add(1);
                tancar();
            }
        };
    }

    const ConsultaCerca& consulta_;
    const bool carpetes_;
    const std::atomic<bool>& stop_;
    const SortidaCerca& sortida_;
    std::mutex mutex_sortida_;

    std::atomic<long long> examinats_{0};
    std::atomic<long long> trobats_{0};
    std::atomic<long long> sense_acces_{0};
    std::atomic<bool> limit_{false};
    std::atomic<bool> tancar_{false};

    RecorregutParalLel recorregut_;
    std::unordered_set<std::string> muntatges_;
};

FinalCerca Cerca::executar(const std::string& arrel, int fils) {
    const auto desti = Directoris::actual().desti_carpeta(arrel);
    muntatges_ = space::punts_muntatge_sota(arrel, desti ? desti->ruta_real : arrel);
    recorregut_.iniciar(arrel);
    std::vector<plataforma::Fil> ajudants;
    try {
        for (int i = 1; i < fils; ++i)
            ajudants.emplace_back([this] {
                Local l;
                recorregut_.ajudar(processador(l), [this] { return acabar(); });
            });
    } catch (...) {
        // Fewer walkers than asked: the walk is the same, only slower.
    }
    {
        Local l;
        recorregut_.treballar(processador(l), [this] { return acabar(); });
    }
    recorregut_.tancar();
    for (plataforma::Fil& t : ajudants) t.join();
    FinalCerca f;
    f.examinats = examinats_.load();
    f.trobats = trobats_.load();
    f.sense_acces = sense_acces_.load();
    f.aturada = stop_.load(std::memory_order_relaxed);
    f.limit = limit_.load();
    return f;
}

// A count with the program's thousands separator, as every window shows one.
QString amb_milers(long long n) {
    return numero_humans(static_cast<double>(n));
}

}  // namespace

// ---- Public ----------------------------------------------------------------------------

const QStringList& extensions_avis_cerca_vardel() {
    static const QStringList llista = {
        // Those that run commands or install as they open.
        QStringLiteral(".js"), QStringLiteral(".bat"), QStringLiteral(".cmd"), QStringLiteral(".com"),
        QStringLiteral(".exe"), QStringLiteral(".jse"), QStringLiteral(".msi"), QStringLiteral(".msp"),
        QStringLiteral(".ps1"), QStringLiteral(".reg"), QStringLiteral(".scr"), QStringLiteral(".vbe"),
        QStringLiteral(".vbs"), QStringLiteral(".wsf"), QStringLiteral(".wsh"),
        // Shortcuts and other types the shell runs just as well, and Office files with macros.
        QStringLiteral(".lnk"), QStringLiteral(".url"), QStringLiteral(".hta"), QStringLiteral(".cpl"),
        QStringLiteral(".msc"), QStringLiteral(".pif"), QStringLiteral(".jar"), QStringLiteral(".psm1"),
        QStringLiteral(".appref-ms"), QStringLiteral(".settingcontent-ms"), QStringLiteral(".application"),
        QStringLiteral(".gadget"), QStringLiteral(".msh"), QStringLiteral(".vb"), QStringLiteral(".scf"),
        QStringLiteral(".docm"), QStringLiteral(".xlsm"), QStringLiteral(".pptm")};
    return llista;
}

bool cal_avis_obrir_fitxer_vardel(const QString& ruta) {
    // The last component as Windows sees it; Windows ignores trailing dots and blanks.
    QString nom = ruta.section(QRegularExpression(QStringLiteral("[\\\\/]")), -1);
    while (nom.endsWith(u'.') || nom.endsWith(u' ')) nom.chop(1);
    const qsizetype punt = nom.lastIndexOf(u'.');
    if (punt < 0) return false;
    return extensions_avis_cerca_vardel().contains(nom.mid(punt).toLower());
}

QString _normalitzar_nom_cerca_vardel(const QString& text) {
    std::string sortida;
    normalitzar_unicode(text, sortida);
    return QString::fromLatin1(sortida.data(), static_cast<qsizetype>(sortida.size()));
}

bool _nom_coincideix_cerca_vardel(const QString& nom, const QString& consulta) {
    ConsultaCerca::Rascunys r;
    return ConsultaCerca(consulta).coincideix(u8(nom), r);
}

ConsultaCerca::ConsultaCerca(const QString& consulta) {
    std::string normalitzada;
    normalitzar_unicode(consulta, normalitzada);
    size_t inici = 0;
    while (inici < normalitzada.size()) {
        size_t fi = normalitzada.find(' ', inici);
        if (fi == std::string::npos) fi = normalitzada.size();
        if (fi > inici) paraules_.push_back(normalitzada.substr(inici, fi - inici));
        inici = fi + 1;
    }
    sense_blancs(normalitzada, compacta_);
}

bool ConsultaCerca::coincideix(std::string_view nom_utf8, Rascunys& r) const {
    if (compacta_.empty()) return false;
    std::string& normalitzat = r.normalitzat;
    std::string& compacte = r.compacte;
    normalitzar_utf8(nom_utf8, normalitzat);
    if (normalitzat.empty()) return false;
    const bool totes = std::all_of(paraules_.begin(), paraules_.end(), [&](const std::string& p) {
        return normalitzat.find(p) != std::string::npos;
    });
    if (totes) return true;
    sense_blancs(normalitzat, compacte);
    return compacte.find(compacta_) != std::string::npos;
}

std::optional<bool> es_carpeta_existent_cerca_vardel(const QString& ruta) {
    const QString t = ruta.trimmed();
    if (t.isEmpty()) return false;
    return es_carpeta_sense_bloquejar_vardel(ruta_absoluta_espai(t));
}

QStringList _unitats_disponibles_cerca_vardel(const QString& ruta_preferida) {
    QStringList llista;
    QSet<QString> claus;
    const auto afegir = [&](const QString& candidat, bool comprovar) {
        const QString t = candidat.trimmed();
        if (t.isEmpty()) return;
        const QString absoluta = ruta_absoluta_espai(t);
        QString clau = absoluta.toCaseFolded();
        while (clau.endsWith(u'\\') || clau.endsWith(u'/')) clau.chop(1);
        if (claus.contains(clau)) return;
        if (comprovar && es_carpeta_sense_bloquejar_vardel(absoluta) != true) return;
        claus.insert(clau);
        llista.append(absoluta);
    };
    if (!ruta_preferida.trimmed().isEmpty()) {
        try {
            afegir(ruta_preferida, false);
            afegir(arrel_unitat(ruta_absoluta_espai(ruta_preferida.trimmed())), false);
        } catch (...) {
        }
    }
    try {
        if (plataforma::Entorn::actual().es_windows()) {
            for (const std::string& arrel : plataforma::Unitats::actual().arrels()) afegir(qs(arrel), true);
        }
    } catch (...) {
    }
    try {
        const auto particions = plataforma::SistemaInfo::actual().particions(false);
        if (particions.valor) {
            for (const plataforma::Particio& p : *particions.valor) afegir(qs(p.punt_muntatge), true);
        }
    } catch (...) {
    }
    return llista;
}

std::pair<bool, QString> _mostrar_fitxer_explorador_vardel(const QString& path) {
    try {
        if (!plataforma::Entorn::actual().es_windows()) return {false, NOMES_WINDOWS_CERCA};
        const QString absoluta = ruta_absoluta_espai(path);
        // A path with a quote could end the argument early; Windows names never hold one.
        if (absoluta.contains(u'"'))
            return {false, QStringLiteral("El fitxer ja no existeix en aquesta ruta.")};
        const auto hi_es = es_carpeta_sense_bloquejar_vardel(absoluta);
        if (!hi_es) return {false, text_unitat_no_respon_vardel(absoluta)};
        if (!QFileInfo::exists(absoluta))
            return {false, QStringLiteral("El fitxer ja no existeix en aquesta ruta.")};
        const std::string explorer = plataforma::ruta_eina_sistema("explorer.exe");
        if (explorer.empty()) return {false, QStringLiteral("No s'ha trobat l'Explorador de Windows.")};
        const QString parametres = QStringLiteral("/select,\"%1\"").arg(QDir::toNativeSeparators(absoluta));
        const plataforma::ResultatShell r = plataforma::executar_com_usuari(explorer, u8(parametres));
        if (!r.cridat) return {false, qs(r.error)};
        if (r.codi <= 32)
            return {false, QStringLiteral("Windows no ha pogut obrir l'Explorador. Codi: %1").arg(r.codi)};
        return {true, {}};
    } catch (const std::exception& e) {
        return {false, qs(e.what())};
    } catch (...) {
        return {false, QStringLiteral("Error desconegut")};
    }
}

std::pair<bool, QString> obrir_fitxer_predeterminat_vardel(const QString& path) {
    try {
        if (!plataforma::Entorn::actual().es_windows()) return {false, NOMES_WINDOWS_CERCA};
        std::string error;
        // Elevated, a downloaded program or a document's handler would run with our rights.
        if (plataforma::obrir_com_usuari(u8(QDir::toNativeSeparators(ruta_absoluta_espai(path))), error))
            return {true, {}};
        return {false, error.empty() ? QStringLiteral("Error desconegut") : qs(error)};
    } catch (const std::exception& e) {
        return {false, qs(e.what())};
    } catch (...) {
        return {false, QStringLiteral("Error desconegut")};
    }
}

QString tipus_fitxer_cerca_vardel(const QString& nom) {
    const qsizetype punt = nom.lastIndexOf(u'.');
    if (punt <= 0 || punt == nom.size() - 1) return QStringLiteral("fitxer");
    return nom.mid(punt + 1).toLower();
}

QString text_progres_cerca_vardel(const ProgresCerca& p) {
    return QStringLiteral("Buscant... %1 elements mirats · %2 trobats · %3 sense accés")
        .arg(amb_milers(p.examinats))
        .arg(amb_milers(p.trobats))
        .arg(amb_milers(p.sense_acces));
}

QString text_final_cerca_vardel(const FinalCerca& f) {
    if (f.limit) {
        return QStringLiteral(
                   "He trobat %1 resultats. He parat a %2 perquè n'hi havia massa. Escriu una paraula més "
                   "concreta "
                   "per afinar la cerca.")
            .arg(amb_milers(f.trobats))
            .arg(amb_milers(MAX_RESULTATS_CERCA));
    }
    if (f.aturada) {
        return QStringLiteral("Cerca aturada · %1 elements mirats · %2 trobats · %3 sense accés.")
            .arg(amb_milers(f.examinats))
            .arg(amb_milers(f.trobats))
            .arg(amb_milers(f.sense_acces));
    }
    if (f.trobats > 0) {
        return QStringLiteral("Cerca acabada · %1 elements mirats · %2 trobats · %3 sense accés.")
            .arg(amb_milers(f.examinats))
            .arg(amb_milers(f.trobats))
            .arg(amb_milers(f.sense_acces));
    }
    return QStringLiteral(
               "No he trobat cap coincidència · %1 elements mirats · %2 sense accés. Prova amb una part més "
               "curta "
               "del nom.")
        .arg(amb_milers(f.examinats))
        .arg(amb_milers(f.sense_acces));
}

FinalCerca _worker_cerca(const QString& arrel, const QString& consulta, bool carpetes,
                         const std::atomic<bool>& stop, const SortidaCerca& sortida, int fils) {
    FinalCerca f;
    try {
        fils = fils_recorregut(fils);
        const ConsultaCerca preparada(consulta);
        Cerca cerca(preparada, carpetes, stop, sortida);
        f = cerca.executar(u8(arrel), fils);
    } catch (...) {
        f.aturada = stop.load();
    }
    return f;
}

}  // namespace vardel
