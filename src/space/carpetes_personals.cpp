/*
 * Finds the user's personal folders and measures each one: logical bytes, files, subfolders, what
 * could not be read and the biggest files. llegir_carpetes_personals_vardel drives the work: it
 * takes the list from _carpetes_personals_vardel, resolves every path to its real place and has
 * _escanejar_carpeta_personal walk the folders one after another. Each walk is told the real
 * places of the others, so that it does not follow a junction into a folder measured on its own.
 * The stop function is polled all along, and a walk cut short still returns its partial figures,
 * marked as incomplete.
 */
#include "space/carpetes_personals.h"

#include <QFileInfo>
#include <algorithm>
#include <exception>
#include <set>
#include <string>
#include <tuple>
#include <unordered_set>

#include "comu/text.h"
#include "plataforma/carpetes_usuari.h"
#include "plataforma/directoris.h"
#include "plataforma/entorn.h"

namespace vardel {

namespace {

using plataforma::CarpetaUsuari;
using plataforma::Directoris;
using plataforma::EntradaCarpeta;
using plataforma::TipusEntrada;

// Bounds the memory of a walk: however many files it meets, only this many paths are kept.
constexpr size_t TOP_FITXERS = 15;

// Windows paths are compared without regard to case; elsewhere two names that differ only in case
// are two different folders.
bool rutes_sense_majuscules() {
    return plataforma::Entorn::actual().es_windows();
}

// A key for comparing paths, not for opening them. On Windows "D:\Dades\" becomes "d:/dades" and
// "C:\" becomes "c:". A lone "/" keeps its slash, since stripping it would leave an empty key.
QString clau_ruta(QString ruta) {
    ruta.replace(u'\\', u'/');
    while (ruta.size() > 1 && ruta.endsWith(u'/')) ruta.chop(1);
    return rutes_sense_majuscules() ? ruta.toCaseFolded() : ruta;
}

// `ruta` is `base` or lies under it.
bool dins(const QString& ruta, const QString& base) {
    const QString r = clau_ruta(ruta);
    const QString b = clau_ruta(base);
    if (!r.startsWith(b)) return false;
    // The shared prefix must end at a separator: "d:/dades2" starts with "d:/dades", but its
    // character 8 is "2" and not a slash, so it is outside. A base that ends in a slash, the root
    // "/", already carries the separator.
    return r.size() == b.size() || b.endsWith(u'/') || r.at(b.size()) == u'/';
}

// The folder's real place, links and junctions resolved; else its absolute path.
QString ruta_real(const QString& ruta) {
    if (const auto desti = Directoris::actual().desti_carpeta(u8(ruta))) return qs(desti->ruta_real);
    return QFileInfo(ruta).absoluteFilePath();
}

// Ordered by (size, time, path): the heap's front is the weakest kept.
bool menor(const FitxerPersonal& a, const FitxerPersonal& b) {
    return std::tie(a.size, a.mtime, a.path) < std::tie(b.size, b.mtime, b.path);
}
// Given to the heap functions as their "less than", this reversed order puts the smallest file at
// the front, where oferir can compare against it at once. Given to std::sort, it puts the biggest
// first.
bool major(const FitxerPersonal& a, const FitxerPersonal& b) {
    return menor(b, a);
}

// Keeps the biggest files seen so far. Until the heap is full everything goes in; after that a
// file has to beat the weakest one kept. The path is joined only for a file that gets in, which
// spares that work for the rest.
void oferir(std::vector<FitxerPersonal>& heap, long long mida, double temps, const std::string& carpeta,
            const std::string& nom) {
    if (heap.size() < TOP_FITXERS) {
        heap.push_back({mida, temps, qs(plataforma::unir_ruta(carpeta, nom))});
        std::push_heap(heap.begin(), heap.end(), major);
        return;
    }
    // Only size counts here, so a file that equals the weakest is turned away even if it is newer:
    // with 15 files of 10 MB kept, a sixteenth of 10 MB changes nothing.
    if (mida <= heap.front().size) return;
    // pop_heap moves the weakest to the back without removing it; the new file then overwrites
    // that slot and push_heap restores the order.
    std::pop_heap(heap.begin(), heap.end(), major);
    heap.back() = {mida, temps, qs(plataforma::unir_ruta(carpeta, nom))};
    std::push_heap(heap.begin(), heap.end(), major);
}

// Hashes a folder's device and identity together. The multiplication makes the two halves count
// differently; with a bare xor, (1, 2) and (2, 1) would get the same hash.
struct ParellHash {
    size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& p) const noexcept {
        return std::hash<std::uint64_t>()(p.first * 0x9E3779B97F4A7C15ULL ^ p.second);
    }
};

QString text_incomplet(const MesuraCarpetaPersonal& m, const QString& error_arrel, bool aturada) {
    QStringList parts;
    if (!error_arrel.isEmpty())
        parts << QStringLiteral("No s'ha pogut llegir la carpeta: %1").arg(error_arrel);
    // The walk also counts an unreadable root in unlisted. As the root has its own sentence, it is
    // taken off here: with unlisted at 3 and a root error, the text speaks of 2 subfolders.
    const long long subcarpetes = error_arrel.isEmpty() ? m.unlisted : m.unlisted - 1;
    if (subcarpetes == 1) parts << QStringLiteral("1 subcarpeta no s'ha pogut llegir.");
    if (subcarpetes > 1) parts << QStringLiteral("%1 subcarpetes no s'han pogut llegir.").arg(subcarpetes);
    if (m.errors == 1) parts << QStringLiteral("1 fitxer no s'ha pogut llegir.");
    if (m.errors > 1) parts << QStringLiteral("%1 fitxers no s'han pogut llegir.").arg(m.errors);
    if (aturada) parts << QStringLiteral("Mesura aturada abans d'acabar.");
    return parts.join(u' ');
}

}  // namespace

// Lists display names with their paths, the fixed folders first and OneDrive last. A place reached
// under two names is listed once, under the first, so it is not measured twice.
std::vector<std::pair<QString, QString>> _carpetes_personals_vardel() {
    struct Candidata {
        const char16_t* nom;
        CarpetaUsuari carpeta;
        const char* angles;
    };
    static constexpr Candidata fixes[] = {
        {u"Escriptori", CarpetaUsuari::Escriptori, "Desktop"},
        {u"Documents", CarpetaUsuari::Documents, "Documents"},
        {u"Descàrregues", CarpetaUsuari::Descarregues, "Downloads"},
        {u"Imatges", CarpetaUsuari::Imatges, "Pictures"},
        {u"Vídeos", CarpetaUsuari::Videos, "Videos"},
        {u"Música", CarpetaUsuari::Musica, "Music"},
    };
    const auto& entorn = plataforma::Entorn::actual();
    const std::string home = entorn.carpeta_usuari();
    std::vector<std::pair<QString, QString>> candidates;
    for (const Candidata& c : fixes) {
        const plataforma::LecturaCarpetaUsuari l = plataforma::CarpetesUsuari::actual().ruta(c.carpeta);
        // Where the shell cannot tell, the profile's own folder of that name.
        std::string ruta = l.ruta;
        if (ruta.empty() && !home.empty()) ruta = plataforma::unir_ruta(home, c.angles);
        candidates.emplace_back(QString::fromUtf16(c.nom), qs(ruta));
    }
    // The first variable with a non-blank value wins and the loop ends, so there is at most one
    // OneDrive candidate.
    for (const char* variable : {"OneDrive", "OneDriveConsumer"}) {
        const auto valor = entorn.variable(variable);
        if (valor && !QString::fromStdString(*valor).trimmed().isEmpty()) {
            candidates.emplace_back(QStringLiteral("OneDrive"), qs(*valor));
            break;
        }
    }
    std::vector<std::pair<QString, QString>> llista;
    std::set<QString> vistes;
    for (auto& [nom, ruta] : candidates) {
        QString real;
        try {
            real = ruta.isEmpty() ? QString() : ruta_real(ruta);
        } catch (...) {
            // A path that cannot be resolved is compared as written, so one failure does not lose
            // the rest of the list.
            real = ruta;
        }
        // Duplicates are judged by the real place, but the path that goes into the list is the one
        // found above, not the resolved one.
        if (!vistes.insert(clau_ruta(real)).second) continue;
        llista.emplace_back(std::move(nom), std::move(ruta));
    }
    return llista;
}

// Walks the tree depth first with its own stack, so deep folders do not use up the call stack.
// `altres` must hold the real places of the other measured folders and not this one's. Failures to
// read are counted and the walk goes on.
MesuraCarpetaPersonal _escanejar_carpeta_personal(const QString& name, const QString& path,
                                                  const std::function<bool()>& stop, const QStringList& altres,
                                                  const SortidaProgresMesura& progres) {
    MesuraCarpetaPersonal m;
    m.name = name;
    m.path = path;
    m.criterion = QStringLiteral("BÉ");
    if (path.trimmed().isEmpty() || !QFileInfo(path).isDir()) {
        m.criterion = QStringLiteral("NO PRESENT");
        return m;
    }
    m.exists = true;
    const Directoris& directoris = Directoris::actual();
    const std::string arrel = u8(path);
    const auto desti_arrel = directoris.desti_carpeta(arrel);
    const QString real_arrel = desti_arrel ? qs(desti_arrel->ruta_real) : QFileInfo(path).absoluteFilePath();
    std::unordered_set<std::pair<std::uint64_t, std::uint64_t>, ParellHash> recorreguts;
    // With the root's identity noted from the start, a junction back to it is refused even if its
    // path is spelled another way.
    if (desti_arrel) recorreguts.insert({desti_arrel->dispositiu, desti_arrel->identitat});
    std::vector<QString> destins{real_arrel};
    std::unordered_set<std::string> muntatges;
    // These paths are looked up later by exact text against those joined during the walk, so both
    // must be spelled alike.
    for (std::string& punt : directoris.punts_muntatge_dins(arrel)) muntatges.insert(std::move(punt));

    // A junction or mount is walked once, never back into the walk (a loop) nor into a folder
    // that is measured on its own.
    const auto recorrer_unio = [&](const std::string& ruta) {
        const auto desti = directoris.desti_carpeta(ruta);
        if (!desti) {
            m.unlisted += 1;
            return false;
        }
        const QString real = qs(desti->ruta_real);
        // Checked both ways. A target inside a place already taken would be counted again, and one
        // that contains it would lead back in: from d:/dades, a junction to d:/ is refused.
        for (const QString& d : destins) {
            if (dins(real, d) || dins(d, real)) return false;
        }
        for (const QString& altra : altres) {
            if (dins(real, altra)) return false;
        }
        // Comes after the path checks, so that only targets really followed are recorded. It
        // catches the same folder reached through a different path.
        if (!recorreguts.insert({desti->dispositiu, desti->identitat}).second) return false;
        destins.push_back(real);
        return true;
    };

    const auto aturat = [&] { return stop && stop(); };
    if (progres) progres({name, path, 0, 0});
    std::vector<std::string> pila{arrel};
    std::vector<std::string> filles;
    QString error_arrel;
    bool primera = true;
    bool aturada = false;
    while (!pila.empty()) {
        if (aturat()) {
            aturada = true;
            break;
        }
        const std::string carpeta = std::move(pila.back());
        pila.pop_back();
        filles.clear();
        const std::uint32_t codi = directoris.llistar(carpeta, [&](const EntradaCarpeta& e) {
            if (aturat()) {
                // Noted here as well as at the top of the loop: if this was the last folder on the
                // stack, the loop ends without another check and the result would pass for
                // complete.
                aturada = true;
                return false;
            }
            switch (e.tipus) {
                // Symbolic links are neither followed nor counted.
                case TipusEntrada::EnllacSimbolic:
                    break;
                case TipusEntrada::Carpeta: {
                    std::string ruta = plataforma::unir_ruta(carpeta, e.nom);
                    // Only junctions and mount points pay for being resolved. A refused one is
                    // left out of dirs too.
                    if ((e.unio || muntatges.count(ruta) > 0) && !recorrer_unio(ruta)) break;
                    m.dirs += 1;
                    filles.push_back(std::move(ruta));
                    break;
                }
                case TipusEntrada::Fitxer:
                case TipusEntrada::Altre:
                    if (!e.llegida) {
                        m.errors += 1;
                    } else {
                        const auto mida = static_cast<long long>(e.mida_logica);
                        m.files += 1;
                        m.bytes += mida;
                        oferir(m.top, mida, e.modificacio.value_or(0), carpeta, e.nom);
                        if (progres && m.files % FITXERS_PER_PROGRES == 0)
                            progres({name, qs(carpeta), m.files, m.bytes});
                    }
                    break;
            }
            return true;
        });
        if (codi != 0) {
            // A folder that fails is counted and the walk goes on with the others. Only the root's
            // error text is kept, for the summary and the readable flag.
            m.unlisted += 1;
            if (primera) error_arrel = qs(plataforma::text_error_sistema(codi));
        }
        primera = false;
        // Pushed in reverse because the stack gives back the last one first: for A, B, C the
        // pushes are C, B, A, so A is walked first, with all below it, before B.
        for (auto it = filles.rbegin(); it != filles.rend(); ++it) pila.push_back(std::move(*it));
    }
    // A heap only guarantees its front, so the list is sorted before it is returned, biggest
    // first.
    std::sort(m.top.begin(), m.top.end(), major);
    m.incomplete = text_incomplet(m, error_arrel, aturada);
    // Any gap, be it one unread file, a subfolder or a stop, changes the criterion; readable turns
    // false only when the root itself could not be listed.
    if (!m.incomplete.isEmpty()) m.criterion = QStringLiteral("INFO INCOMPLETA");
    if (!error_arrel.isEmpty()) m.readable = false;
    return m;
}

LecturaCarpetesPersonals llegir_carpetes_personals_vardel(const std::function<bool()>& stop,
                                                          const SortidaProgresMesura& progres) {
    LecturaCarpetesPersonals r;
    std::vector<std::pair<QString, QString>> llista;
    try {
        llista = _carpetes_personals_vardel();
    } catch (const std::exception& e) {
        r.errors << QStringLiteral("Carpetes personals: %1").arg(qs(e.what()));
        return r;
    } catch (...) {
        r.errors << QStringLiteral("Carpetes personals: Error desconegut");
        return r;
    }
    // Runs parallel to llista, index by index. That is why an empty path still adds an entry and a
    // failed resolution adds the path as written.
    QStringList reals;
    for (const auto& [nom, ruta] : llista) {
        try {
            reals << (ruta.isEmpty() ? QString() : ruta_real(ruta));
        } catch (...) {
            reals << ruta;
        }
    }
    for (size_t i = 0; i < llista.size(); ++i) {
        const auto& [nom, ruta] = llista[i];
        if (stop && stop()) {
            QStringList falten;
            // Names every folder from this one on: stopped before the third of six, the message
            // lists the third to the sixth.
            for (size_t k = i; k < llista.size(); ++k) falten << llista[k].first;
            r.errors << QStringLiteral("Anàlisi aturada: no s'han mesurat %1.")
                            .arg(falten.join(QStringLiteral(", ")));
            break;
        }
        QStringList altres;
        for (qsizetype k = 0; k < reals.size(); ++k) {
            // Empty entries are dropped because dins would take an empty base as the start of any
            // path that begins with a slash.
            if (static_cast<size_t>(k) != i && !reals[k].isEmpty()) altres << reals[k];
        }
        // Each folder has its own try, so an exception costs that folder's result and adds an
        // error, while the next ones are still measured.
        try {
            r.folders.push_back(_escanejar_carpeta_personal(nom, ruta, stop, altres, progres));
            const MesuraCarpetaPersonal& m = r.folders.back();
            if (!m.readable) r.errors << QStringLiteral("%1: %2").arg(m.name, m.incomplete);
        } catch (const std::exception& e) {
            r.errors << QStringLiteral("%1: %2").arg(nom, qs(e.what()));
        } catch (...) {
            r.errors << QStringLiteral("%1: Error desconegut").arg(nom);
        }
    }
    // Stopped inside the last folder: nothing was left out, but the figures are partial.
    if (stop && stop() && r.folders.size() == llista.size())
        r.errors << QStringLiteral("Anàlisi aturada: les xifres són parcials.");
    // The sort is stable, so folders of equal size, such as several empty ones, keep the order of
    // the list.
    std::stable_sort(
        r.folders.begin(), r.folders.end(),
        [](const MesuraCarpetaPersonal& a, const MesuraCarpetaPersonal& b) { return a.bytes > b.bytes; });
    return r;
}

}  // namespace vardel
