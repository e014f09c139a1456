#include "space/fitxers_avancats.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "comu/hash_fitxer.h"
#include "comu/rellotge.h"
#include "comu/ruta_bytes.h"
#include "plataforma/directoris.h"
#include "plataforma/entorn.h"
#include "plataforma/unitats.h"
#include "space/analitzador_espai.h"
#include "space/confirmacio_duplicats.h"
#include "space/seguretat_rutes.h"

namespace vardel {

namespace {

using plataforma::Directoris;
using plataforma::EntradaCarpeta;
using plataforma::TipusEntrada;

constexpr long long PROGRES_CADA_FITXERS = 3000;
constexpr long long PROGRES_CADA_HASH = 10;

struct ReglaRuta {
    ClassificacioRutaFitxer classificacio;
    std::vector<QString> marcadors;
};

const std::vector<ReglaRuta>& regles_ruta() {
    static const std::vector<ReglaRuta> regles = {
        {{TIPUS_APLICACIO, QStringLiteral("NO TOCAR"),
          QStringLiteral("Fitxer intern d'una aplicació o de Windows.")},
         {QStringLiteral("\\appdata\\"), QStringLiteral("\\windows\\"), QStringLiteral("\\program files\\"),
          QStringLiteral("\\program files (x86)\\"), QStringLiteral("\\programdata\\"),
          QStringLiteral("\\system volume information\\"), QStringLiteral("\\$recycle.bin\\")}},
        {{TIPUS_COPIA, QStringLiteral("CONSERVAR / REVISAR"),
          QStringLiteral("La ruta sembla una còpia o carpeta de seguretat.")},
         {QStringLiteral("\\backup\\"), QStringLiteral("\\backups\\"),
          QStringLiteral("\\copia de seguridad\\"), QStringLiteral("\\copias de seguridad\\"),
          QStringLiteral("\\còpia de seguretat\\"), QStringLiteral("\\còpies de seguretat\\"),
          QStringLiteral("\\copia\\"), QStringLiteral("\\copies\\")}},
        {{TIPUS_RESULTAT, QStringLiteral("REVISAR"),
          QStringLiteral("La ruta sembla contenir resultats, exports o vídeos acabats.")},
         {QStringLiteral("videos acabados"), QStringLiteral("vídeos acabats"),
          QStringLiteral("videos acabats"), QStringLiteral("\\output\\"), QStringLiteral("\\export\\"),
          QStringLiteral("\\exports\\"), QStringLiteral("\\upload\\")}},
        {{TIPUS_TREBALL, QStringLiteral("REVISAR"),
          QStringLiteral("La ruta sembla material de treball, projecte o captura.")},
         {QStringLiteral("material per fer videos"), QStringLiteral("material para videos"),
          QStringLiteral("\\recortes\\"), QStringLiteral("\\retalls\\"), QStringLiteral("\\captures\\"),
          QStringLiteral("\\project\\"), QStringLiteral("\\projects\\"), QStringLiteral("\\projecte\\"),
          QStringLiteral("\\projectes\\"), QStringLiteral("\\wondershare filmora\\")}},
        {{TIPUS_PERSONAL, QStringLiteral("REVISAR"),
          QStringLiteral("Fitxer dins d'una carpeta personal habitual.")},
         {QStringLiteral("\\desktop\\"), QStringLiteral("\\documents\\"), QStringLiteral("\\videos\\"),
          QStringLiteral("\\music\\"), QStringLiteral("\\pictures\\"), QStringLiteral("\\downloads\\"),
          QStringLiteral("\\escritorio\\"), QStringLiteral("\\documentos\\"), QStringLiteral("\\vídeos\\"),
          QStringLiteral("\\música\\"), QStringLiteral("\\imágenes\\"), QStringLiteral("\\descargas\\")}},
    };
    return regles;
}

bool es_blanc_ascii(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The extension of a UTF-8 name, as extensio_fitxer_vardel gives it; plain ASCII, nearly every
// name, without going through QString.
std::string extensio_bytes(std::string_view nom) {
    const std::size_t punt = nom.rfind('.');
    if (punt == std::string_view::npos) return {};
    if (nom.find_first_not_of('.') > punt) return {};
    std::string_view ext = nom.substr(punt);
    bool ascii = true;
    for (const char c : ext) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (!ascii) return u8_ruta(extensio_fitxer_vardel(qs_ruta(nom)));
    while (ext.size() > 1 && es_blanc_ascii(ext.back())) ext.remove_suffix(1);
    std::string sortida(ext);
    for (char& c : sortida) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return sortida;
}

struct ParellHash {
    std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& p) const noexcept {
        return std::hash<std::uint64_t>()(p.first * 0x9E3779B97F4A7C15ULL ^ p.second);
    }
};
using ConjuntIdentitats = std::unordered_set<std::pair<std::uint64_t, std::uint64_t>, ParellHash>;

struct Seleccionat {
    long long size = 0;
    double mtime = 0;
    std::string path;
};

// Min-heap on (size, mtime, path): its front is the weakest of the largest.
struct MesPetit {
    bool operator()(const Seleccionat& a, const Seleccionat& b) const {
        return std::tie(a.size, a.mtime, a.path) > std::tie(b.size, b.mtime, b.path);
    }
};
// Min-heap on (-mtime, size, path): its front is the newest of the oldest kept.
bool clau_antic_menor(const Seleccionat& a, const Seleccionat& b) {
    return std::make_tuple(-a.mtime, a.size, std::cref(a.path)) <
           std::make_tuple(-b.mtime, b.size, std::cref(b.path));
}
struct MesNou {
    bool operator()(const Seleccionat& a, const Seleccionat& b) const { return clau_antic_menor(b, a); }
};

struct Subgrup {
    long long size = 0;
    QString hash;
    std::vector<std::string> paths;
};

class Analisi {
public:
    Analisi(long long min_dup, long long old_min, double tall, std::size_t max_top,
            const std::function<bool()>& aturat,
            const std::function<void(const ProgresFitxersAvancats&)>& progres)
        : min_dup_(min_dup),
          old_min_(old_min),
          tall_(tall),
          max_top_(max_top),
          aturat_(aturat),
          progres_(progres),
          windows_(plataforma::Entorn::actual().es_windows()) {}

    ResultatFitxersAvancats executar(const QString& root) {
        r.root = root;
        informar(QStringLiteral("Explorant fitxers"));
        recorrer(u8_ruta(root));
        construir_llistes();
        if (r.cancelled) return cancel_lat();
        confirmar_duplicats_candidats();
        if (r.cancelled) return cancel_lat();
        construir_grups();
        informar(QStringLiteral("Acabat"));
        return std::move(r);
    }

private:
    bool aturat() const { return aturat_ && aturat_(); }

    void informar(const QString& etapa) {
        if (!progres_) return;
        try {
            progres_({etapa, r.files_scanned, r.dirs_scanned, r.bytes_seen, r.errors, r.remote_skipped});
        } catch (...) {
        }
    }

    ResultatFitxersAvancats cancel_lat() {
        informar(QStringLiteral("Cancel·lat"));
        return std::move(r);
    }

    void exemple_remot(const QString& ruta) {
        if (r.remote_examples.size() < MAX_EXEMPLES_REMOTS_VARDEL) r.remote_examples.append(ruta);
    }

    // The attribute word where it means something (Windows): the listing's, else read without
    // following links.
    std::optional<std::uint32_t> atributs(const EntradaCarpeta& e, const std::string& ruta) const {
        if (!windows_) return std::nullopt;
        if (e.atributs) return e.atributs;
        return plataforma::Unitats::actual().atributs(ruta);
    }

    void recorrer(const std::string& arrel) {
        plataforma::ControlLlistat control;
        // A folder on another device is a mount point: the link test counts it, nobody enters it.
        if (!windows_) {
            if (const auto desti = Directoris::actual().desti_carpeta(arrel))
                control.dispositiu = desti->dispositiu;
        }
        control.admetre = [this](std::uint64_t dispositiu, std::uint64_t identitat) {
            return carpetes_.insert({dispositiu, identitat}).second;
        };
        std::vector<std::string> pila{arrel};
        std::vector<EntradaCarpeta> entrades;
        std::vector<std::string> filles;
        while (!pila.empty()) {
            const std::string carpeta = std::move(pila.back());
            pila.pop_back();
            if (aturat()) {
                r.cancelled = true;
                return;
            }
            entrades.clear();
            const std::uint32_t codi = Directoris::actual().llistar(
                carpeta,
                [&](const EntradaCarpeta& e) {
                    entrades.push_back(e);
                    return true;
                },
                control);
            if (codi == plataforma::CODI_JA_RECORREGUDA || codi == plataforma::CODI_ALTRE_VOLUM) {
                // Another way into a folder walked already: an alias, not a second copy.
                r.links_skipped += 1;
                continue;
            }
            if (codi != 0) {
                r.errors += 1;
                if (entrades.empty()) continue;
            }
            filles.clear();
            for (const EntradaCarpeta& e : entrades) {
                if (e.tipus != TipusEntrada::Carpeta) continue;
                const std::string ruta = plataforma::unir_ruta(carpeta, e.nom);
                if (!windows_ && e.unio) {
                    r.links_skipped += 1;
                    continue;
                }
                if (windows_) {
                    const auto attrs = atributs(e, ruta);
                    if (attrs && _atributs_requereixen_dades_remotes_vardel(*attrs)) {
                        r.remote_skipped += 1;
                        exemple_remot(qs_ruta(ruta));
                        continue;
                    }
                    if (e.unio || space::_es_reparse_o_link_vardel(qs_ruta(ruta))) {
                        r.links_skipped += 1;
                        continue;
                    }
                }
                filles.push_back(ruta);
            }
            r.dirs_scanned += 1;
            for (const EntradaCarpeta& e : entrades) {
                if (e.tipus == TipusEntrada::Carpeta) continue;
                if (aturat()) {
                    r.cancelled = true;
                    return;
                }
                fitxer(carpeta, e);
            }
            for (auto it = filles.rbegin(); it != filles.rend(); ++it) pila.push_back(std::move(*it));
        }
    }

    void fitxer(const std::string& carpeta, const EntradaCarpeta& e) {
        if (e.tipus == TipusEntrada::EnllacSimbolic) {
            r.links_skipped += 1;
            return;
        }
        if (!e.llegida) {
            r.errors += 1;
            return;
        }
        if (e.tipus != TipusEntrada::Fitxer) return;
        std::string ruta;
        const auto fer_ruta = [&]() -> const std::string& {
            if (ruta.empty()) ruta = plataforma::unir_ruta(carpeta, e.nom);
            return ruta;
        };
        const long long mida = static_cast<long long>(e.mida_logica);
        if (windows_) {
            if (const auto attrs = atributs(e, fer_ruta())) {
                if (_atributs_requereixen_dades_remotes_vardel(*attrs)) {
                    r.remote_skipped += 1;
                    r.remote_skipped_bytes += mida;
                    exemple_remot(qs_ruta(fer_ruta()));
                    return;
                }
                if ((*attrs & 0x400u) != 0) {
                    r.links_skipped += 1;
                    return;
                }
            }
        }
        // Another name of a file already counted is the same file: never a duplicate.
        if (e.enllacos != 1 && !fitxers_enllacats_.insert({e.dispositiu, e.identitat}).second) {
            r.links_skipped += 1;
            return;
        }
        const double mtime = e.modificacio.value_or(0.0);
        r.files_scanned += 1;
        r.bytes_seen += mida;
        auto& ext = extensions_[extensio_bytes(e.nom)];
        ext.first += 1;
        ext.second += mida;
        oferir_gran(mida, mtime, fer_ruta);
        if (mida >= old_min_ && e.modificacio && mtime <= tall_) {
            const ClassificacioRutaFitxer c = _classificar_ruta_fitxer_vardel(qs_ruta(fer_ruta()));
            if (c.tipus == TIPUS_APLICACIO) {
                r.old_app_skipped += 1;
                r.old_app_skipped_bytes += mida;
            } else {
                oferir_antic(Seleccionat{mida, mtime, fer_ruta()});
            }
        }
        if (mida >= min_dup_) {
            auto [it, nou] = candidats_.try_emplace(mida);
            if (nou) ordre_mides_.push_back(mida);
            it->second.push_back(fer_ruta());
        }
        if (r.files_scanned % PROGRES_CADA_FITXERS == 0) informar(QStringLiteral("Explorant fitxers"));
    }

    template <class FerRuta>
    void oferir_gran(long long mida, double mtime, FerRuta& fer_ruta) {
        if (grans_.size() < max_top_) {
            grans_.push_back({mida, mtime, fer_ruta()});
            std::push_heap(grans_.begin(), grans_.end(), MesPetit());
            return;
        }
        if (mida <= grans_.front().size) return;
        std::pop_heap(grans_.begin(), grans_.end(), MesPetit());
        grans_.back() = {mida, mtime, fer_ruta()};
        std::push_heap(grans_.begin(), grans_.end(), MesPetit());
    }

    void oferir_antic(Seleccionat s) {
        if (antics_.size() < max_top_) {
            antics_.push_back(std::move(s));
            std::push_heap(antics_.begin(), antics_.end(), MesNou());
            return;
        }
        if (!clau_antic_menor(antics_.front(), s)) return;
        std::pop_heap(antics_.begin(), antics_.end(), MesNou());
        antics_.back() = std::move(s);
        std::push_heap(antics_.begin(), antics_.end(), MesNou());
    }

    static FitxerAvancat avancat(const Seleccionat& s) {
        FitxerAvancat f;
        f.size = s.size;
        f.mtime = s.mtime;
        f.path = qs_ruta(s.path);
        const ClassificacioRutaFitxer c = _classificar_ruta_fitxer_vardel(f.path);
        f.tipus = c.tipus;
        f.criteri = c.criteri;
        f.nota = c.nota;
        return f;
    }

    void construir_llistes() {
        std::sort(grans_.begin(), grans_.end(), [](const Seleccionat& a, const Seleccionat& b) {
            return std::tie(a.size, a.mtime, a.path) > std::tie(b.size, b.mtime, b.path);
        });
        for (const Seleccionat& s : grans_) r.top_files.push_back(avancat(s));
        std::sort(antics_.begin(), antics_.end(), [](const Seleccionat& a, const Seleccionat& b) {
            if (a.mtime != b.mtime) return a.mtime < b.mtime;
            if (a.size != b.size) return a.size > b.size;
            return a.path < b.path;
        });
        for (const Seleccionat& s : antics_) r.old_large.push_back(avancat(s));
        std::vector<EstadisticaExtensio> totes;
        totes.reserve(extensions_.size());
        for (const auto& [ext, v] : extensions_)
            totes.push_back({ext.empty() ? SENSE_EXTENSIO : qs_ruta(ext), v.first, v.second});
        std::sort(totes.begin(), totes.end(), [](const EstadisticaExtensio& a, const EstadisticaExtensio& b) {
            if (a.bytes != b.bytes) return a.bytes > b.bytes;
            return a.extension < b.extension;
        });
        if (totes.size() > static_cast<std::size_t>(MAX_EXTENSIONS_VARDEL))
            totes.resize(MAX_EXTENSIONS_VARDEL);
        r.extensions = std::move(totes);
    }

    // One hash of a candidate on a worker: what failed is only told apart here, and counted
    // by `comptar` on the analysis thread, in order.
    template <class Calcul>
    static ComprovacioCandidat provar(const std::string& ruta, Calcul&& calcul) {
        const QString q = qs_ruta(ruta);
        if (_fitxer_remot_o_placeholder_vardel(q).first) return {EstatComprovacio::Remot, {}};
        try {
            return {EstatComprovacio::Clau, calcul(q)};
        } catch (const AnalisiAturadaVardel&) {
            return {EstatComprovacio::Interromput, {}};
        } catch (const FitxerRemotVardel&) {
            return {EstatComprovacio::Remot, {}};
        } catch (const std::exception& e) {
            if (QString::fromUtf8(e.what()).toLower().contains(QStringLiteral("remot/virtual")))
                return {EstatComprovacio::Remot, {}};
        } catch (...) {
        }
        return {EstatComprovacio::Error, {}};
    }

    // False when the analysis must stop.
    bool comptar(const std::string& ruta, const ComprovacioCandidat& s) {
        switch (s.estat) {
            case EstatComprovacio::Clau:
            case EstatComprovacio::Unic:
                return true;
            case EstatComprovacio::Remot:
                r.remote_skipped += 1;
                exemple_remot(qs_ruta(ruta));
                return true;
            case EstatComprovacio::Error:
                r.duplicate_errors += 1;
                return true;
            case EstatComprovacio::Interromput:
                r.cancelled = true;
                return false;
        }
        return true;
    }

    bool pregunta_aturada() {
        if (!aturat()) return false;
        r.cancelled = true;
        return true;
    }

    // The partial pass, then the full one over the (size, partial hash) sub-groups of more
    // than one file.
    void confirmar_duplicats_candidats() {
        informar(QStringLiteral("Comparant possibles duplicats"));
        std::vector<CandidatDuplicat> candidats;
        for (const long long mida : ordre_mides_) {
            auto it = candidats_.find(mida);
            if (it == candidats_.end() || it->second.size() < 2) continue;
            for (std::string& ruta : it->second) candidats.push_back({std::move(ruta), mida});
        }
        candidats_.clear();
        long long total = 0;
        long long fets = 0;
        std::map<std::pair<long long, QString>, std::size_t> index;
        ConfirmacioDuplicats conf;
        conf.ordre = OrdreConfirmacio::Subgrups;
        conf.aturat = aturat_;
        conf.primera = [&](std::size_t i) {
            const CandidatDuplicat& c = candidats[i];
            return provar(c.ruta, [&](const QString& q) {
                return _hash_parcial_fitxer_vardel(q, c.mida, MOSTRA_HASH_PARCIAL_VARDEL, aturat_);
            });
        };
        conf.completa = [&](std::size_t i) {
            return provar(candidats[i].ruta, [&](const QString& q) {
                return _sha256_fitxer_vardel(q, MIDA_BLOC_SHA256, aturat_);
            });
        };
        // Copies of one content have one hash: one file of a sub-group is hashed and the
        // others compared with it.
        ComparacioSubgrup comparacio;
        comparacio.ruta = [&](std::size_t i) { return qs_ruta(candidats[i].ruta); };
        comparacio.abans = [&](std::size_t i) -> std::optional<ComprovacioCandidat> {
            if (_fitxer_remot_o_placeholder_vardel(qs_ruta(candidats[i].ruta)).first)
                return ComprovacioCandidat{EstatComprovacio::Remot, {}};
            return std::nullopt;
        };
        conf.comparacio = comparacio;
        conf.en_primera = [&](std::size_t i, const ComprovacioCandidat& s, bool sobreviu) {
            if (pregunta_aturada() || !comptar(candidats[i].ruta, s)) return false;
            if (sobreviu) total += 1;
            return true;
        };
        conf.en_completa = [&](std::size_t i, const ComprovacioCandidat& s) {
            if (pregunta_aturada() || !comptar(candidats[i].ruta, s)) return false;
            if (s.estat != EstatComprovacio::Clau && s.estat != EstatComprovacio::Unic) return true;
            if (s.estat == EstatComprovacio::Clau) {
                auto [it, nou] = index.try_emplace({candidats[i].mida, s.clau}, complets_.size());
                if (nou) complets_.push_back({candidats[i].mida, s.clau, {}});
                complets_[it->second].paths.push_back(candidats[i].ruta);
            }
            fets += 1;
            if (fets % PROGRES_CADA_HASH == 0 || fets == total)
                informar(QStringLiteral("Calculant SHA-256 · %1/%2").arg(fets).arg(total));
            return true;
        };
        confirmar_duplicats(candidats, conf);
    }

    void construir_grups() {
        std::vector<GrupDuplicatsAvancat> grups;
        for (Subgrup& s : complets_) {
            if (s.paths.size() < 2) continue;
            GrupDuplicatsAvancat g;
            g.hash = s.hash;
            g.size = s.size;
            g.count = static_cast<int>(s.paths.size());
            g.reclaimable = s.size * (g.count - 1);
            std::vector<std::pair<QString, QString>> ordenades;
            for (const std::string& p : s.paths) {
                const QString q = qs_ruta(p);
                ordenades.emplace_back(q.toLower(), q);
            }
            std::sort(ordenades.begin(), ordenades.end());
            QSet<QString> tipus;
            for (const auto& [clau, q] : ordenades) {
                g.paths.append(q);
                const auto info = plataforma::Unitats::actual().info_fitxer(u8_ruta(q));
                const double mtime = info ? info->modificacio : 0.0;
                g.mtimes[q] = mtime;
                const ClassificacioRutaFitxer c = _classificar_ruta_fitxer_vardel(q);
                g.path_details.push_back({q, mtime, c.tipus, c.criteri, c.nota});
                tipus.insert(c.tipus.isEmpty() ? TIPUS_ALTRE : c.tipus);
            }
            std::tie(g.criteri, g.motiu) = _criteri_grup_duplicats_vardel(g.path_details);
            QStringList llista(tipus.begin(), tipus.end());
            std::sort(llista.begin(), llista.end());
            g.tipus_resum = llista.join(QStringLiteral(" · "));
            grups.push_back(std::move(g));
        }
        std::stable_sort(grups.begin(), grups.end(),
                         [](const GrupDuplicatsAvancat& a, const GrupDuplicatsAvancat& b) {
                             if (a.reclaimable != b.reclaimable) return a.reclaimable > b.reclaimable;
                             return a.size > b.size;
                         });
        int n = 0;
        for (GrupDuplicatsAvancat& g : grups) {
            g.group = ++n;
            r.duplicate_files += g.count;
            r.duplicate_reclaimable += g.reclaimable;
        }
        r.duplicate_groups = std::move(grups);
    }

    const long long min_dup_;
    const long long old_min_;
    const double tall_;
    const std::size_t max_top_;
    const std::function<bool()>& aturat_;
    const std::function<void(const ProgresFitxersAvancats&)>& progres_;
    const bool windows_;

    ResultatFitxersAvancats r;
    ConjuntIdentitats carpetes_;
    ConjuntIdentitats fitxers_enllacats_;
    std::vector<Seleccionat> grans_;
    std::vector<Seleccionat> antics_;
    std::unordered_map<std::string, std::pair<long long, long long>> extensions_;
    std::unordered_map<long long, std::vector<std::string>> candidats_;
    std::vector<long long> ordre_mides_;
    std::vector<Subgrup> complets_;
};

}  // namespace

bool _atributs_requereixen_dades_remotes_vardel(std::uint32_t attrs) {
    return (attrs & REMOTE_CONTENT_MASK_VARDEL) != 0;
}

bool _atributs_requereixen_dades_remotes_vardel(const QString& attrs) {
    const QString t = attrs.trimmed();
    if (t.isEmpty()) return false;
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok, 0);
    if (!ok || v < 0) return false;
    return (static_cast<unsigned long long>(v) & REMOTE_CONTENT_MASK_VARDEL) != 0;
}

std::pair<bool, std::uint32_t> _fitxer_remot_o_placeholder_vardel(const QString& path,
                                                                  std::optional<std::uint32_t> atributs) {
    try {
        if (!plataforma::Entorn::actual().es_windows()) return {false, 0};
        if (!atributs) atributs = plataforma::Unitats::actual().atributs(u8_ruta(path));
        if (!atributs) return {false, 0};
        return {_atributs_requereixen_dades_remotes_vardel(*atributs), *atributs};
    } catch (...) {
        return {false, 0};
    }
}

void _assegurar_fitxer_local_vardel(const QString& path, std::optional<std::uint32_t> atributs) {
    const auto [remot, attrs] = _fitxer_remot_o_placeholder_vardel(path, atributs);
    if (!remot) return;
    throw FitxerRemotVardel(QStringLiteral("Fitxer remot/virtual omès per Vardel (atributs 0x%1)")
                                .arg(QString::number(attrs, 16).toUpper().rightJustified(8, u'0'))
                                .toStdString());
}

QString _sha256_fitxer_vardel(const QString& path, std::size_t chunk_size,
                              const std::function<bool()>& aturat) {
    if (aturat && aturat()) throw AnalisiAturadaVardel();
    _assegurar_fitxer_local_vardel(path);
    const auto hash = sha256_fitxer(path, aturat, chunk_size);
    if (!hash) throw AnalisiAturadaVardel();
    return *hash;
}

QString _hash_parcial_fitxer_vardel(const QString& path, long long size, long long sample_size,
                                    const std::function<bool()>& aturat) {
    const auto comprovar = [&] {
        if (aturat && aturat()) throw AnalisiAturadaVardel();
    };
    comprovar();
    _assegurar_fitxer_local_vardel(path);
    if (sample_size <= 0) sample_size = MOSTRA_HASH_PARCIAL_VARDEL;
    QFile fitxer(path);
    if (!fitxer.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw std::runtime_error(fitxer.errorString().toStdString());
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(QByteArray::number(size < 0 ? 0 : size));
    QByteArray bloc(static_cast<qsizetype>(sample_size), Qt::Uninitialized);
    const auto llegir_mostra = [&] {
        qint64 llegits = 0;
        while (llegits < sample_size) {
            const qint64 n = fitxer.read(bloc.data() + llegits, sample_size - llegits);
            if (n < 0) throw std::runtime_error(fitxer.errorString().toStdString());
            if (n == 0) break;
            llegits += n;
        }
        h.addData(QByteArrayView(bloc.constData(), llegits));
    };
    comprovar();
    llegir_mostra();
    if (size > 2 * sample_size) {
        comprovar();
        if (!fitxer.seek(size - sample_size)) throw std::runtime_error(fitxer.errorString().toStdString());
        llegir_mostra();
    }
    return QString::fromLatin1(h.result().toHex());
}

QString _ruta_text_vardel(const QString& path) {
    QString absoluta = path;
    try {
        absoluta = ruta_absoluta_espai(path);
    } catch (...) {
    }
    if (absoluta.isEmpty()) absoluta = path;
    absoluta.replace(u'/', u'\\');
    return absoluta.toLower();
}

ClassificacioRutaFitxer _classificar_ruta_fitxer_vardel(const QString& path) {
    const QString text = _ruta_text_vardel(path);
    for (const ReglaRuta& regla : regles_ruta()) {
        for (const QString& m : regla.marcadors) {
            if (text.contains(m)) return regla.classificacio;
        }
    }
    return {TIPUS_ALTRE, QStringLiteral("REVISAR"),
            QStringLiteral("Vardel no pot deduir el paper del fitxer només per la ruta.")};
}

QString _data_fitxer_vardel(double mtime, const QString& tipus) {
    if (!std::isfinite(mtime) || std::fabs(mtime) > 253402300799.0) return QStringLiteral("—");
    const qint64 ms = static_cast<qint64>(std::floor(mtime * 1000.0));
    const QDateTime d = QDateTime::fromMSecsSinceEpoch(ms, Rellotge::actual().zona());
    if (!d.isValid()) return QStringLiteral("—");
    const QString text = d.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    if (d.date().year() <= 1995)
        return (tipus == TIPUS_APLICACIO ? QStringLiteral("DATA TÈCNICA · ")
                                         : QStringLiteral("DATA SOSPITOSA · ")) +
               text;
    return text;
}

std::pair<QString, QString> _criteri_grup_duplicats_vardel(const std::vector<DetallCopiaDuplicat>& details) {
    QSet<QString> tipus;
    for (const DetallCopiaDuplicat& d : details) tipus.insert(d.tipus.isEmpty() ? TIPUS_ALTRE : d.tipus);
    if (tipus.contains(TIPUS_APLICACIO))
        return {QStringLiteral("NO TOCAR AUTOMÀTICAMENT"),
                QStringLiteral("El grup conté almenys un fitxer d'aplicació o sistema.")};
    if (tipus.contains(TIPUS_COPIA))
        return {QStringLiteral("REVISAR"),
                QStringLiteral("Hi ha una possible còpia de seguretat; duplicat no vol dir que sobri.")};
    if (tipus.contains(TIPUS_TREBALL) && tipus.contains(TIPUS_RESULTAT))
        return {QStringLiteral("REVISAR"),
                QStringLiteral("Pot ser la mateixa peça en fase de treball i com a resultat/exportació.")};
    if (tipus.size() > 1)
        return {QStringLiteral("REVISAR"),
                QStringLiteral("Les còpies són idèntiques però tenen papers o carpetes diferents.")};
    return {
        QStringLiteral("REVISAR"),
        QStringLiteral("Contingut idèntic confirmat per SHA-256; cal decidir quina funció té cada còpia.")};
}

QString extensio_fitxer_vardel(const QString& nom) {
    const qsizetype punt = nom.lastIndexOf(u'.');
    if (punt < 0) return {};
    bool nomes_punts = true;
    for (qsizetype i = 0; i < punt && nomes_punts; ++i) nomes_punts = nom.at(i) == u'.';
    if (nomes_punts) return {};
    QString ext = nom.mid(punt).toLower();
    while (ext.size() > 1 && ext.back().isSpace()) ext.chop(1);
    return ext;
}

ResultatFitxersAvancats analitzar_fitxers_avancats(
    const QString& root, long long min_duplicate_bytes, long long old_min_bytes, int old_days, int max_top,
    const std::function<bool()>& aturat, const std::function<void(const ProgresFitxersAvancats&)>& progres) {
    if (root.isEmpty() || !es_carpeta_ruta(root))
        throw std::invalid_argument("La carpeta o unitat seleccionada no existeix.");
    const QString absoluta = ruta_absoluta_espai(root);
    min_duplicate_bytes = std::max<long long>(1, min_duplicate_bytes);
    old_min_bytes = std::max<long long>(1, old_min_bytes);
    old_days = std::max(1, old_days);
    max_top = std::max(20, max_top);
    const double ara = static_cast<double>(Rellotge::actual().ara().toMSecsSinceEpoch()) / 1000.0;
    const double tall = ara - static_cast<double>(old_days) * 86400.0;
    Analisi analisi(min_duplicate_bytes, old_min_bytes, tall, static_cast<std::size_t>(max_top), aturat,
                    progres);
    return analisi.executar(absoluta);
}

}  // namespace vardel
