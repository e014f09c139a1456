#include "space/confirmacio_duplicats.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

#include "comu/hash_fitxer.h"
#include "comu/reserva.h"
#include "plataforma/fils.h"
#include "space/recorregut_paral_lel.h"

namespace vardel {

namespace {

ComprovacioCandidat comprovar(const std::function<ComprovacioCandidat(std::size_t)>& feina, std::size_t i,
                              const std::function<bool()>& aturat) {
    try {
        if (aturat && aturat()) return {EstatComprovacio::Interromput, {}};
        return feina(i);
    } catch (...) {
        return {EstatComprovacio::Error, {}};
    }
}

// `feina(i)` for every i below `n`, on up to `fils` threads (this one included).
template <class F>
void en_paral_lel(std::size_t n, int fils, F feina) {
    std::atomic<std::size_t> seguent{0};
    const auto treballar = [&] {
        for (std::size_t i = seguent.fetch_add(1); i < n; i = seguent.fetch_add(1)) feina(i);
    };
    std::vector<plataforma::Fil> ajudants;
    for (int k = 1; k < fils && static_cast<std::size_t>(k) < n; ++k) {
        try {
            ajudants.emplace_back(treballar);
        } catch (const std::system_error&) {
            break;  // fewer threads; this one takes what is left
        }
    }
    treballar();
    for (plataforma::Fil& t : ajudants) t.join();
}

// One subgroup's answers, by position in `membres` (see `ComparacioSubgrup`); `sola` checks a
// file on its own.
std::vector<ComprovacioCandidat> confirmar_per_comparacio(
    const std::vector<std::size_t>& membres, const std::function<bool()>& aturat, const ComparacioSubgrup& c,
    const std::function<ComprovacioCandidat(std::size_t)>& sola, MemoriaComparacio& memoria) {
    std::vector<ComprovacioCandidat> sortida(membres.size());
    const auto sense_canvis = [&](std::size_t m) { return !c.despres || c.despres(membres[m]); };
    const auto unic = [&](std::size_t m) {
        return sense_canvis(m) ? ComprovacioCandidat{EstatComprovacio::Unic, {}}
                               : ComprovacioCandidat{EstatComprovacio::Error, {}};
    };
    // Files compared together: the subgroup's readable ones, or those that left a first at
    // the same byte, whose bytes before it (`prefix`, none for the subgroup) are the same.
    struct Passada {
        std::vector<std::size_t> fitxers;
        std::shared_ptr<const PrefixSha256> prefix;
        bool subgrup = false;
    };
    std::vector<Passada> passades;
    {
        Passada p{{}, {}, true};
        for (std::size_t m = 0; m < membres.size(); ++m) {
            if (auto resposta = c.abans(membres[m]))
                sortida[m] = std::move(*resposta);
            else
                p.fitxers.push_back(m);
        }
        passades.push_back(std::move(p));
    }
    const auto interrompre = [&](const Passada& actual) {
        for (const std::size_t m : actual.fitxers) sortida[m] = {EstatComprovacio::Interromput, {}};
        for (const Passada& p : passades) {
            for (const std::size_t m : p.fitxers) sortida[m] = {EstatComprovacio::Interromput, {}};
        }
        return sortida;
    };
    while (!passades.empty()) {
        const Passada passada = std::move(passades.back());
        passades.pop_back();
        std::vector<std::size_t> llegibles = passada.fitxers;
        // A first that fails or changes proves nothing: the others start again with another.
        for (bool primera_volta = true; !llegibles.empty(); primera_volta = false) {
            if (passada.subgrup && !primera_volta) {
                std::vector<std::size_t> encara;
                for (const std::size_t m : llegibles) {
                    if (auto resposta = c.abans(membres[m]))
                        sortida[m] = std::move(*resposta);
                    else
                        encara.push_back(m);
                }
                llegibles = std::move(encara);
                if (llegibles.empty()) break;
            }
            if (llegibles.size() == 1) {
                // Left over from files that all differ from it, it is no copy of any; the only
                // readable one of a subgroup, or one beside copies an earlier batch proved, is
                // checked whole.
                const bool amb_copies =
                    std::any_of(passada.fitxers.begin(), passada.fitxers.end(),
                                [&](auto m) { return sortida[m].estat == EstatComprovacio::Clau; });
                const std::size_t m = llegibles[0];
                sortida[m] = passada.subgrup || amb_copies ? sola(membres[m]) : unic(m);
                break;
            }
            // The first, then the others in batches, so that only so many files are open at once.
            constexpr std::size_t PER_LECTURA = 32;
            const std::size_t primer = llegibles[0];
            std::optional<QString> hash;
            struct Sortit {
                std::size_t m;
                long long des_de;
                std::shared_ptr<const PrefixSha256> prefix;
            };
            std::vector<Sortit> diferents;
            std::vector<std::size_t> pendents;
            bool fallat = false;
            for (std::size_t inici = 1; inici < llegibles.size(); inici += PER_LECTURA - 1) {
                const std::size_t fi = std::min(llegibles.size(), inici + PER_LECTURA - 1);
                std::vector<QString> rutes{c.ruta(membres[primer])};
                for (std::size_t q = inici; q < fi; ++q) rutes.push_back(c.ruta(membres[llegibles[q]]));
                // Hashed behind the reading when one call compares them all: a first that
                // every other leaves may then go unhashed. Read again for later batches, the
                // first needs a state wherever one left.
                const bool tots = llegibles.size() <= PER_LECTURA;
                ResultatComparacio rc = sha256_i_comparar(rutes, aturat, !hash.has_value(), passada.prefix,
                                                          tots ? &memoria : nullptr);
                if (rc.sha256) hash = rc.sha256;
                const EstatComparacio e0 = rc.fitxers[0].estat;
                if (e0 == EstatComparacio::Interromput) return interrompre(passada);
                const bool llegit = (e0 == EstatComparacio::Igual && hash) || e0 == EstatComparacio::Unic;
                if (!llegit || !sense_canvis(primer)) {
                    fallat = true;
                    sortida[primer] = {EstatComprovacio::Error, {}};
                    // Those an earlier batch matched keep the hash they were proved to share.
                    for (std::size_t q = 1; q < llegibles.size(); ++q) {
                        if (sortida[llegibles[q]].estat != EstatComprovacio::Clau)
                            pendents.push_back(llegibles[q]);
                    }
                    break;
                }
                for (std::size_t q = inici; q < fi; ++q) {
                    const std::size_t m = llegibles[q];
                    ComparacioFitxer& f = rc.fitxers[q - inici + 1];
                    switch (f.estat) {
                        case EstatComparacio::Igual:
                            sortida[m] = sense_canvis(m) ? ComprovacioCandidat{EstatComprovacio::Clau, *hash}
                                                         : ComprovacioCandidat{EstatComprovacio::Error, {}};
                            break;
                        case EstatComparacio::Diferent:
                            diferents.push_back({m, f.des_de, std::move(f.prefix)});
                            break;
                        case EstatComparacio::Interromput:
                            sortida[m] = {EstatComprovacio::Interromput, {}};
                            break;
                        case EstatComparacio::Unic:
                        case EstatComparacio::Error:
                        case EstatComparacio::SenseComparar:
                            sortida[m] = {EstatComprovacio::Error, {}};
                            break;
                    }
                }
            }
            if (fallat) {
                llegibles = std::move(pendents);
                continue;
            }
            sortida[primer] = hash ? ComprovacioCandidat{EstatComprovacio::Clau, *hash}
                                   : ComprovacioCandidat{EstatComprovacio::Unic, {}};
            // Files that left the first at different bytes differ from each other too: only
            // those that left at one byte can still be copies of each other.
            std::map<long long, Passada> per_bloc;
            for (Sortit& d : diferents) {
                Passada& p = per_bloc[d.des_de];
                p.fitxers.push_back(d.m);
                if (!p.prefix) p.prefix = std::move(d.prefix);
            }
            for (auto& [bloc, p] : per_bloc) {
                if (p.fitxers.size() == 1)
                    sortida[p.fitxers[0]] = unic(p.fitxers[0]);
                else
                    passades.push_back(std::move(p));
            }
            break;
        }
    }
    return sortida;
}

// Whole checks computed ahead by several threads and taken in order. A task is one survivor,
// or one subgroup when the engine checks subgroups whole.
class CalculsEnOrdre {
public:
    // `tasques`: positions in `ordre`, each position in exactly one task.
    CalculsEnOrdre(std::vector<std::size_t> ordre, std::vector<std::vector<std::size_t>> tasques,
                   const ConfirmacioDuplicats& c)
        : ordre_(std::move(ordre)),
          tasques_(std::move(tasques)),
          c_(c),
          sortides_(ordre_.size()),
          llestes_(ordre_.size(), 0) {}

    ~CalculsEnOrdre() {
        abandonar_.store(true);
        for (plataforma::Fil& t : fils_) t.join();
    }

    CalculsEnOrdre(const CalculsEnOrdre&) = delete;
    CalculsEnOrdre& operator=(const CalculsEnOrdre&) = delete;

    // `fils` threads compute in all, the caller's among them: it takes tasks in `obtenir`
    // while it waits, so a helper more would only be a thread and a memory more than there
    // are processors.
    void iniciar(int fils) {
        const int ajudants = std::min<int>(fils - 1, static_cast<int>(tasques_.size()));
        for (int i = 0; i < ajudants; ++i) {
            try {
                fils_.emplace_back([this] { treballar(); });
            } catch (const std::system_error&) {
                break;  // fewer threads; `obtenir` computes what nobody took
            }
        }
    }

    // The answer of the k-th survivor, waiting for it (and computing others meanwhile).
    const ComprovacioCandidat& obtenir(std::size_t k) {
        for (;;) {
            {
                std::unique_lock bloc(mutex_);
                if (llestes_[k] != 0) return sortides_[k];
            }
            const std::size_t j = seguent_.fetch_add(1);
            if (j < tasques_.size()) {
                calcular(j);
                continue;
            }
            std::unique_lock bloc(mutex_);
            cv_.wait(bloc, [&] { return llestes_[k] != 0; });
            return sortides_[k];
        }
    }

private:
    void treballar() {
        for (;;) {
            if (abandonar_.load()) return;
            const std::size_t j = seguent_.fetch_add(1);
            if (j >= tasques_.size()) return;
            calcular(j);
        }
    }

    std::vector<ComprovacioCandidat> comprovar_tasca(const std::vector<std::size_t>& posicions) {
        const std::size_t n = posicions.size();
        const ComprovacioCandidat interromput{EstatComprovacio::Interromput, {}};
        if (abandonar_.load() || (c_.aturat && c_.aturat()))
            return std::vector<ComprovacioCandidat>(n, interromput);
        if (!c_.comparacio) return {comprovar(c_.completa, ordre_[posicions[0]], aturat_o_abandonat_)};
        std::vector<std::size_t> membres;
        membres.reserve(n);
        for (const std::size_t k : posicions) membres.push_back(ordre_[k]);
        std::vector<ComprovacioCandidat> s;
        try {
            const auto memoria = memories_.prendre();
            s = confirmar_per_comparacio(
                membres, aturat_o_abandonat_, *c_.comparacio,
                [this](std::size_t i) { return comprovar(c_.completa, i, aturat_o_abandonat_); }, *memoria);
        } catch (...) {
            s.clear();
        }
        s.resize(n, ComprovacioCandidat{EstatComprovacio::Error, {}});
        return s;
    }

    void calcular(std::size_t j) {
        std::vector<ComprovacioCandidat> s = comprovar_tasca(tasques_[j]);
        {
            std::lock_guard bloc(mutex_);
            for (std::size_t m = 0; m < s.size(); ++m) {
                const std::size_t k = tasques_[j][m];
                sortides_[k] = std::move(s[m]);
                llestes_[k] = 1;
            }
        }
        cv_.notify_all();
    }

    const std::vector<std::size_t> ordre_;
    const std::vector<std::vector<std::size_t>> tasques_;
    const ConfirmacioDuplicats& c_;
    const std::function<bool()> aturat_o_abandonat_ = [this] {
        return abandonar_.load(std::memory_order_relaxed) || (c_.aturat && c_.aturat());
    };
    std::vector<ComprovacioCandidat> sortides_;
    std::vector<char> llestes_;
    // One per thread that compares at once, freed with the confirmation.
    Reserva<MemoriaComparacio> memories_;
    std::atomic<std::size_t> seguent_{0};
    std::atomic<bool> abandonar_{false};
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<plataforma::Fil> fils_;
};

}  // namespace

int fils_confirmacio(int fils) {
    if (fils > 0) return fils;
    return static_cast<int>(std::clamp(plataforma::processadors_disponibles(), 1u, 8u));
}

bool confirmar_duplicats(const std::vector<CandidatDuplicat>& candidats, const ConfirmacioDuplicats& c) {
    const std::size_t n = candidats.size();
    const int fils = fils_confirmacio(c.fils);
    std::vector<ComprovacioCandidat> primeres(n);
    // The first checks are small reads that mostly wait on the disk: as many in flight as a
    // walk keeps.
    en_paral_lel(n, c.fils > 0 ? c.fils : fils_recorregut(0),
                 [&](std::size_t i) { primeres[i] = comprovar(c.primera, i, c.aturat); });

    // A key no other file of its size shares can form no group: its whole read is spared.
    std::map<std::pair<long long, QString>, std::vector<std::size_t>> subgrups;
    std::vector<const std::vector<std::size_t>*> ordre_subgrups;
    for (std::size_t i = 0; i < n; ++i) {
        if (primeres[i].estat != EstatComprovacio::Clau) continue;
        auto [it, nou] = subgrups.try_emplace({candidats[i].mida, primeres[i].clau});
        if (nou) ordre_subgrups.push_back(&it->second);
        it->second.push_back(i);
    }
    std::vector<char> sobreviu(n, 0);
    std::vector<std::size_t> ordre;
    if (c.ordre == OrdreConfirmacio::Subgrups) {
        for (const auto* s : ordre_subgrups) {
            if (s->size() < 2) continue;
            for (const std::size_t i : *s) {
                sobreviu[i] = 1;
                ordre.push_back(i);
            }
        }
    } else {
        for (const auto* s : ordre_subgrups) {
            if (s->size() < 2) continue;
            for (const std::size_t i : *s) sobreviu[i] = 1;
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (sobreviu[i] != 0) ordre.push_back(i);
        }
    }
    std::vector<std::vector<std::size_t>> tasques;
    if (c.comparacio) {
        std::vector<std::size_t> posicio(n, 0);
        for (std::size_t k = 0; k < ordre.size(); ++k) posicio[ordre[k]] = k;
        for (const auto* s : ordre_subgrups) {
            if (s->size() < 2) continue;
            std::vector<std::size_t>& t = tasques.emplace_back();
            for (const std::size_t i : *s) t.push_back(posicio[i]);
        }
    } else {
        for (std::size_t k = 0; k < ordre.size(); ++k) tasques.push_back({k});
    }
    subgrups.clear();

    CalculsEnOrdre complets(ordre, std::move(tasques), c);
    if (c.ordre == OrdreConfirmacio::Subgrups) {
        for (std::size_t i = 0; i < n; ++i) {
            if (!c.en_primera(i, primeres[i], sobreviu[i] != 0)) return false;
        }
        complets.iniciar(fils);
        for (std::size_t k = 0; k < ordre.size(); ++k) {
            if (!c.en_completa(ordre[k], complets.obtenir(k))) return false;
        }
        return true;
    }
    complets.iniciar(fils);
    std::size_t k = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!c.en_primera(i, primeres[i], sobreviu[i] != 0)) return false;
        if (sobreviu[i] == 0) continue;
        if (!c.en_completa(i, complets.obtenir(k++))) return false;
    }
    return true;
}

}  // namespace vardel
