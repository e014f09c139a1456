#include "space/historial_analisis.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "comu/fitxers.h"
#include "comu/format.h"
#include "comu/lloc_json.h"
#include "comu/rellotge.h"
#include "comu/rutes_windows.h"
#include "comu/text.h"
#include "plataforma/entorn.h"
#include "plataforma/fitxers.h"

namespace vardel {

namespace {

constexpr std::size_t PROFUNDITAT_MAXIMA_HISTORIAL = 32;

ordered_json historial_buit() {
    ordered_json h = ordered_json::object();
    h["version"] = 1;
    h["units"] = ordered_json::object();
    return h;
}

// Builds the ordered document itself: the library's own ordered object looks every key up
// by a linear search, which makes a file with many keys quadratic to load; here each object
// keeps an index of its keys while it is built. Nesting is limited, so that no later copy,
// write or destruction can run out of stack.
class ConstructorHistorial {
public:
    using number_integer_t = ordered_json::number_integer_t;
    using number_unsigned_t = ordered_json::number_unsigned_t;
    using number_float_t = ordered_json::number_float_t;
    using string_t = ordered_json::string_t;
    using binary_t = ordered_json::binary_t;

    ordered_json arrel;
    QString error;
    std::optional<std::size_t> posicio_error;

    bool null() { return posar(ordered_json(nullptr)); }
    bool boolean(bool v) { return posar(ordered_json(v)); }
    bool number_integer(number_integer_t v) { return posar(ordered_json(v)); }
    bool number_unsigned(number_unsigned_t v) { return posar(ordered_json(v)); }
    bool number_float(number_float_t v, const string_t&) { return posar(ordered_json(v)); }
    bool string(string_t& v) { return posar(ordered_json(std::move(v))); }
    bool binary(binary_t& v) { return posar(ordered_json::binary(std::move(v))); }
    bool start_object(std::size_t) { return obrir(ordered_json::object()); }
    bool start_array(std::size_t) { return obrir(ordered_json::array()); }
    bool key(string_t& k) {
        clau_ = std::move(k);
        return true;
    }
    bool end_object() {
        pila_.pop_back();
        return true;
    }
    bool end_array() {
        pila_.pop_back();
        return true;
    }
    // Where it failed, not the parser's message: that quotes the file's bytes.
    bool parse_error(std::size_t posicio, const std::string&, const nlohmann::detail::exception&) {
        posicio_error = posicio;
        return false;
    }

private:
    struct Nivell {
        ordered_json* valor;
        std::unordered_map<std::string, std::size_t> claus;
    };

    ordered_json* posar(ordered_json v) {
        if (pila_.empty()) {
            arrel = std::move(v);
            return &arrel;
        }
        Nivell& n = pila_.back();
        if (n.valor->is_array()) {
            auto& llista = n.valor->get_ref<ordered_json::array_t&>();
            llista.push_back(std::move(v));
            return &llista.back();
        }
        auto& objecte = n.valor->get_ref<ordered_json::object_t&>();
        const auto [it, nova] = n.claus.try_emplace(clau_, objecte.size());
        if (!nova) {
            // A repeated key: the last one wins, as the library's own parser does.
            auto lloc = objecte.begin() + static_cast<std::ptrdiff_t>(it->second);
            lloc->second = std::move(v);
            return &lloc->second;
        }
        objecte.emplace_back(std::move(clau_), std::move(v));
        return &objecte.back().second;
    }

    bool obrir(ordered_json v) {
        if (pila_.size() >= PROFUNDITAT_MAXIMA_HISTORIAL) {
            error = QStringLiteral("té més de %1 nivells d'imbricació").arg(PROFUNDITAT_MAXIMA_HISTORIAL);
            return false;
        }
        ordered_json* nou = posar(std::move(v));
        pila_.push_back(Nivell{nou, {}});
        return true;
    }

    std::vector<Nivell> pila_;
    std::string clau_;
};

ordered_json valor_json(const std::optional<long long>& v) {
    return v ? ordered_json(*v) : ordered_json(nullptr);
}

// A figure is a count of bytes or of files: a whole number from 0 up to what 64 signed bits
// hold. Anything else (1e300, a value past 64 bits, a negative count, a fraction too large
// to be exact) is a figure not read, never a number cast out of range.
std::optional<long long> enter_de(const ordered_json& objecte, const char* clau) {
    const auto it = objecte.find(clau);
    if (it == objecte.end()) return std::nullopt;
    if (it->is_number_unsigned()) {
        const auto v = it->get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<long long>::max())) return std::nullopt;
        return static_cast<long long>(v);
    }
    if (it->is_number_integer()) {
        const auto v = it->get<long long>();
        return v < 0 ? std::nullopt : std::optional<long long>(v);
    }
    if (it->is_number_float()) {
        const double v = it->get<double>();
        // 2^63 itself does not fit.
        if (!std::isfinite(v) || v < 0.0 || v >= 9223372036854775808.0) return std::nullopt;
        return static_cast<long long>(v);
    }
    return std::nullopt;
}

CanviCamp canvi(const std::optional<long long>& a, const std::optional<long long>& b) {
    CanviCamp c{a, b, std::nullopt};
    long long diferencia = 0;
    if (a && b && !__builtin_sub_overflow(*b, *a, &diferencia)) c.canvi = diferencia;
    return c;
}

}  // namespace

QString ruta_historial_analisis() {
    const auto& entorn = plataforma::Entorn::actual();
    // The system's own folder: LOCALAPPDATA is the user's to set.
    const std::string local = entorn.carpeta_coneguda(plataforma::CarpetaConeguda::DadesLocals);
    QString base;
    if (!local.empty()) {
        base = qs(local);
    } else {
        base = QDir(qs(entorn.carpeta_usuari())).filePath(QStringLiteral(".lurvia_vardel"));
    }
    const QString carpeta = QDir(base).filePath(QStringLiteral("LurviaVardel"));
    crear_carpeta_dades(carpeta);
    return QDir::toNativeSeparators(QDir(carpeta).filePath(QStringLiteral("historial_analisis.json")));
}

CarregaHistorial carregar_historial_analisis(const QString& ruta_donada) {
    const QString ruta = ruta_donada.isEmpty() ? ruta_historial_analisis() : ruta_donada;
    CarregaHistorial c;
    c.historial = historial_buit();
    plataforma::LecturaFitxer lectura = llegir_magatzem_per_canviar(ruta, MIDA_MAXIMA_HISTORIAL);
    if (auto motiu = motiu_magatzem_illegible(lectura)) {
        // It may be readable later: it is left where it is, untouched.
        c.illegible = true;
        c.error = std::move(*motiu);
        return c;
    }
    switch (lectura.estat) {
        case plataforma::EstatObertura::NoExisteix:
            return c;
        case plataforma::EstatObertura::Ocupat:
        case plataforma::EstatObertura::Error:
            break;
        case plataforma::EstatObertura::NoRegular:
            c.malmes = true;
            c.error = QStringLiteral("no és un fitxer normal");
            return c;
        case plataforma::EstatObertura::Obert:
            break;
    }
    if (lectura.massa_gran) {
        c.malmes = true;
        c.error = QStringLiteral("fa més de %1 MB").arg(MIDA_MAXIMA_HISTORIAL / (1024 * 1024));
        return c;
    }
    if (json_massa_profund(lectura.dades)) {
        c.malmes = true;
        c.error = text_massa_profund();
        return c;
    }
    try {
        ConstructorHistorial constructor;
        const bool ok = ordered_json::sax_parse(lectura.dades.data(),
                                                lectura.dades.data() + lectura.dades.size(), &constructor);
        if (!ok) {
            c.malmes = true;
            c.error = !constructor.error.isEmpty() ? constructor.error
                      : constructor.posicio_error ? lloc_error_json(lectura.dades, *constructor.posicio_error)
                                                  : QStringLiteral("no és JSON");
            return c;
        }
        if (auto resta = resta_despres_del_json(lectura.dades)) {
            c.malmes = true;
            c.error = std::move(*resta);
            return c;
        }
        lectura.dades = std::string();
        ordered_json& j = constructor.arrel;
        if (!j.is_object()) {
            c.malmes = true;
            c.error = QStringLiteral("no és un objecte JSON");
            return c;
        }
        if (j.contains("units") && !j["units"].is_object()) {
            c.malmes = true;
            c.error = QStringLiteral("«units» no és un objecte");
            return c;
        }
        ordered_json h = ordered_json::object();
        h["version"] = j.contains("version") ? std::move(j["version"]) : ordered_json(1);
        h["units"] = j.contains("units") ? std::move(j["units"]) : ordered_json::object();
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (it.key() != "version" && it.key() != "units") h[it.key()] = std::move(it.value());
        }
        c.historial = std::move(h);
    } catch (const std::exception& e) {
        c.malmes = true;
        c.error = QStringLiteral("no s'ha pogut interpretar (%1)").arg(qs(e.what()));
    }
    return c;
}

std::optional<QString> guardar_historial_analisis(const ordered_json& historial, const QString& ruta_donada) {
    const QString ruta = ruta_donada.isEmpty() ? ruta_historial_analisis() : ruta_donada;
    const QString carpeta = QFileInfo(ruta).absolutePath();
    // What cannot be made, or a folder moved away, the turn says.
    crear_carpeta_dades(carpeta);
    const std::string text = json_fitxer(historial);
    // Nothing the history lets go may be dropped to make room (the newest 30 per drive are kept
    // already): a history its next load would set aside is refused instead.
    if (auto massa = motiu_magatzem_massa_gran(ruta, text.size(), MIDA_MAXIMA_HISTORIAL)) return massa;
    const TornMagatzem torn(ruta);
    if (!torn.obtingut()) return *torn.refus();
    if (const auto error =
            escriure_fitxer_atomic(ruta, QByteArray(text.data(), static_cast<qsizetype>(text.size()))))
        return QStringLiteral("no s'ha pogut escriure l'historial (el sistema diu: %1)").arg(*error);
    return std::nullopt;
}

QString clau_unitat_historial(const QString& unitat) {
    return arrel_unitat(unitat).toUpper();
}

SnapshotAnalisi crear_snapshot_analisi(const ResultatAnalisiEspai& r, long long recycle_size) {
    SnapshotAnalisi s;
    s.timestamp = Rellotge::actual().ara().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    s.volume_total = r.volume_total;
    s.volume_used = r.volume_used;
    s.volume_free = r.volume_free;
    s.files = r.files;
    s.errors = r.errors;
    s.logical_total = r.logical_total;
    s.physical_total = r.physical_total;
    s.recycle_size = recycle_size;
    s.vss_used = r.vss_used;
    s.reserved_bytes = r.reserved_bytes;
    return s;
}

ordered_json snapshot_a_json(const SnapshotAnalisi& s) {
    ordered_json j = ordered_json::object();
    j["timestamp"] = s.timestamp ? ordered_json(u8(*s.timestamp)) : ordered_json(nullptr);
    j["volume_total"] = valor_json(s.volume_total);
    j["volume_used"] = valor_json(s.volume_used);
    j["volume_free"] = valor_json(s.volume_free);
    j["files"] = valor_json(s.files);
    j["errors"] = valor_json(s.errors);
    j["logical_total"] = valor_json(s.logical_total);
    j["physical_total"] = valor_json(s.physical_total);
    j["recycle_size"] = valor_json(s.recycle_size);
    j["vss_used"] = valor_json(s.vss_used);
    j["reserved_bytes"] = valor_json(s.reserved_bytes);
    return j;
}

std::optional<SnapshotAnalisi> snapshot_de_json(const ordered_json& j) {
    if (!j.is_object() || j.empty()) return std::nullopt;
    SnapshotAnalisi s;
    if (const auto it = j.find("timestamp"); it != j.end() && it->is_string())
        s.timestamp = qs(it->get<std::string>());
    s.volume_total = enter_de(j, "volume_total");
    s.volume_used = enter_de(j, "volume_used");
    s.volume_free = enter_de(j, "volume_free");
    s.files = enter_de(j, "files");
    s.errors = enter_de(j, "errors");
    s.logical_total = enter_de(j, "logical_total");
    s.physical_total = enter_de(j, "physical_total");
    s.recycle_size = enter_de(j, "recycle_size");
    s.vss_used = enter_de(j, "vss_used");
    s.reserved_bytes = enter_de(j, "reserved_bytes");
    return s;
}

std::optional<ComparacioSnapshots> calcular_comparacio_snapshots(
    const std::optional<SnapshotAnalisi>& abans, const std::optional<SnapshotAnalisi>& despres) {
    if (!abans || !despres) return std::nullopt;
    ComparacioSnapshots c;
    c.timestamp_abans = abans->timestamp;
    c.timestamp_despres = despres->timestamp;
    c.volume_used = canvi(abans->volume_used, despres->volume_used);
    c.volume_free = canvi(abans->volume_free, despres->volume_free);
    c.files = canvi(abans->files, despres->files);
    c.errors = canvi(abans->errors, despres->errors);
    c.logical_total = canvi(abans->logical_total, despres->logical_total);
    c.physical_total = canvi(abans->physical_total, despres->physical_total);
    c.recycle_size = canvi(abans->recycle_size, despres->recycle_size);
    c.vss_used = canvi(abans->vss_used, despres->vss_used);
    c.reserved_bytes = canvi(abans->reserved_bytes, despres->reserved_bytes);
    return c;
}

RegistreSnapshot registrar_snapshot_i_comparar(const QString& unitat, const SnapshotAnalisi& nou,
                                               const QString& ruta_donada, int maxim) {
    RegistreSnapshot r;
    const QString ruta = ruta_donada.isEmpty() ? ruta_historial_analisis() : ruta_donada;
    // Read, changed and saved in one turn: another copy's snapshot in between would be lost.
    const TornMagatzem torn(ruta);
    if (!torn.obtingut()) {
        r.error = *torn.refus();
        return r;
    }
    CarregaHistorial carrega = carregar_historial_analisis(ruta);
    if (carrega.illegible) {
        // Nothing is written over a file that may be whole and only held for a moment.
        r.error = QStringLiteral(
                      "l'historial existent no s'ha pogut obrir (%1). S'ha deixat tal com era; "
                      "torna-ho a provar d'aquí a una estona.")
                      .arg(carrega.error);
        return r;
    }
    if (carrega.malmes) {
        // Never replaced silently: the damaged file goes aside before a new one is written.
        r.apartat = apartar_fitxer_malmes(ruta);
        if (!r.apartat) {
            r.error = QStringLiteral(
                          "l'historial existent no es pot llegir (%1) i no s'ha pogut apartar: %2. Mou-lo o "
                          "canvia-li el nom i torna a analitzar la unitat.")
                          .arg(carrega.error, QDir::toNativeSeparators(ruta));
            return r;
        }
    }
    ordered_json& units = carrega.historial["units"];
    const std::string clau = u8(clau_unitat_historial(unitat));
    ordered_json& llista = units[clau];
    if (!llista.is_array()) llista = ordered_json::array();  // a damaged entry, for this drive only
    if (!llista.empty()) r.anterior = snapshot_de_json(llista.back());
    llista.push_back(snapshot_a_json(nou));
    const size_t limit = static_cast<size_t>(std::max(1, maxim));
    if (llista.size() > limit)
        llista.erase(llista.begin(), llista.begin() + static_cast<std::ptrdiff_t>(llista.size() - limit));
    if (auto error = guardar_historial_analisis(carrega.historial, ruta)) {
        r.anterior.reset();
        r.error = *error;
        return r;
    }
    r.comparacio = calcular_comparacio_snapshots(r.anterior, nou);
    return r;
}

QString linia_abans_despres(const ComparacioSnapshots& c) {
    QStringList peces;
    if (c.volume_free.canvi) {
        const QString classe = classificar_canvi_espai(*c.volume_free.canvi);
        if (classe == u"normal") {
            peces << QStringLiteral("Activitat normal del sistema");
        } else if (classe == u"moderat") {
            peces << QStringLiteral("Canvi moderat");
        } else {
            peces << QStringLiteral("Canvi important");
        }
        if (*c.volume_free.canvi != 0) {
            peces << QStringLiteral("lliure ") +
                         bytes_humans_signat(static_cast<double>(*c.volume_free.canvi));
        }
    } else {
        // No class is guessed from a figure that one of the analyses did not read.
        peces << QStringLiteral("Sense dada d'espai lliure per comparar");
    }
    if (c.volume_used.canvi && *c.volume_used.canvi != 0) {
        peces << QStringLiteral("ocupat ") + bytes_humans_signat(static_cast<double>(*c.volume_used.canvi));
    }
    if (c.recycle_size.canvi && std::llabs(*c.recycle_size.canvi) >= 1048576LL) {
        peces << QStringLiteral("paperera ") +
                     bytes_humans_signat(static_cast<double>(*c.recycle_size.canvi));
    }
    return QStringLiteral("ABANS / DESPRÉS · ") + peces.join(QStringLiteral(" · "));
}

}  // namespace vardel
