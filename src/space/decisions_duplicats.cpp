#include "space/decisions_duplicats.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "comu/ajudants_windows.h"
#include "comu/fitxers.h"
#include "comu/format.h"
#include "comu/json.h"
#include "comu/lloc_json.h"
#include "comu/rellotge.h"
#include "comu/ruta_bytes.h"
#include "comu/text.h"
#include "comu/treball.h"
#include "plataforma/fitxers.h"
#include "space/analitzador_espai.h"
#include "space/seguretat_rutes.h"

namespace vardel {

namespace {

constexpr std::uint64_t MIDA_MAXIMA_DECISIONS = 64ull * 1024 * 1024;
const QString GUIO = QStringLiteral("—");

QString nom_base(const QString& path) {
    const qsizetype sep = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return sep < 0 ? path : path.mid(sep + 1);
}

QString decisio_normalitzada(const QString& d) {
    const QString u = d.trimmed().toUpper();
    return u.isEmpty() ? DECISIO_SENSE : u;
}

// A stored decision as it reads: one of the three, each shared by every entry that has it, so
// that hundreds of thousands of entries hold no copy of their own.
QString decisio_valida(const QString& d) {
    for (const QString& valida : dup_decisions_valides())
        if (d == valida) return valida;
    const QString u = decisio_normalitzada(d);
    for (const QString& valida : dup_decisions_valides())
        if (u == valida) return valida;
    return DECISIO_SENSE;
}

// Local time with its offset: a local time alone repeats when summer time ends and runs back
// with the clock, so it cannot order two decisions.
QString ara_iso() {
    const QDateTime ara = Rellotge::actual().ara();
    const int desfas = ara.offsetFromUtc();
    const int minuts = std::abs(desfas) / 60;
    return ara.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + (desfas < 0 ? u'-' : u'+') +
           QStringLiteral("%1:%2")
               .arg(minuts / 60, 2, 10, QLatin1Char('0'))
               .arg(minuts % 60, 2, 10, QLatin1Char('0'));
}

// Builds the decisions straight from the parser's events, with no document in between: the
// library's ordered object looks each key up one by one, which made a store of tens of
// thousands of decisions quadratic to load. It keeps what such a document would have given:
// of each member, its last value, a value that is not an object dropping the member; of that
// object, the last of each of the four fields, as text when it is a string and empty otherwise.
class ConstructorDecisions {
public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    DecisionsDuplicats decisions;
    bool arrel_objecte = false;

    bool null() { return valor(nullptr); }
    bool boolean(bool) { return valor(nullptr); }
    bool number_integer(number_integer_t) { return valor(nullptr); }
    bool number_unsigned(number_unsigned_t) { return valor(nullptr); }
    bool number_float(number_float_t, const string_t&) { return valor(nullptr); }
    bool string(string_t& v) { return valor(&v); }
    bool binary(binary_t&) { return valor(nullptr); }
    bool start_object(std::size_t) { return obrir(true); }
    bool start_array(std::size_t) { return obrir(false); }
    bool key(string_t& k) {
        if (nivell_ == 1) clau_ = qs(k);
        else if (nivell_ == 2) camp_ = std::move(k);
        return true;
    }
    bool end_object() { return tancar(); }
    bool end_array() { return tancar(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    bool valor(const string_t* text) {
        if (nivell_ == 1 && arrel_objecte) decisions.erase(clau_);
        else if (nivell_ == 2) posar_camp(text != nullptr ? qs(*text) : QString());
        return true;
    }
    bool obrir(bool objecte) {
        if (nivell_ == 0) {
            arrel_objecte = objecte;
        } else if (nivell_ == 1 && arrel_objecte) {
            dins_ = objecte;
            if (objecte) actual_ = DecisioDuplicat{};
            else decisions.erase(clau_);
        } else if (nivell_ == 2) {
            posar_camp(QString());
        }
        ++nivell_;
        return true;
    }
    bool tancar() {
        --nivell_;
        if (nivell_ == 1 && dins_) {
            dins_ = false;
            actual_.decision = decisio_valida(actual_.decision);
            decisions[clau_] = std::move(actual_);
        }
        return true;
    }
    // A field of the member's object (nothing while the member is not one).
    void posar_camp(QString v) {
        if (!dins_) return;
        if (camp_ == "decision") actual_.decision = std::move(v);
        else if (camp_ == "hash") actual_.hash = std::move(v);
        else if (camp_ == "path") actual_.path = std::move(v);
        else if (camp_ == "updated") actual_.updated = std::move(v);
    }

    int nivell_ = 0;
    bool dins_ = false;
    QString clau_;
    std::string camp_;
    DecisioDuplicat actual_;
};

// The text as this program writes it (`text_decisions`), read straight with no parser: the
// library's lexer took most of a second of every decision at 200,000 decisions. Anything else
// in the text (another layout, an escape but \" and \\, a control character, a byte that is no
// UTF-8, a duplicate field) gives no value, and the library reads it as it always has: what
// this accepts, the library reads into the same map.
class LectorCanonic {
public:
    explicit LectorCanonic(std::string_view text) : t_(text) {}

    std::optional<DecisionsDuplicats> llegir() {
        DecisionsDuplicats decisions;
        if (!literal("{")) return std::nullopt;
        if (!literal("}")) {
            if (!literal("\n")) return std::nullopt;
            do {
                QString clau;
                DecisioDuplicat d;
                if (!literal("  ") || !text(clau) || !literal(": {\n    \"decision\": ") ||
                    !text(d.decision) || !literal(",\n    \"hash\": ") || !text(d.hash) ||
                    !literal(",\n    \"path\": ") || !text(d.path) || !literal(",\n    \"updated\": ") ||
                    !text(d.updated) || !literal("\n  }"))
                    return std::nullopt;
                d.decision = decisio_valida(d.decision);
                // In the map's order as written: each goes in at the end.
                decisions.insert_or_assign(decisions.end(), std::move(clau), std::move(d));
            } while (literal(",\n"));
            if (!literal("\n}")) return std::nullopt;
        }
        // Only blanks may follow, as the library allows.
        for (; i_ < t_.size(); ++i_) {
            const char c = t_[i_];
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return std::nullopt;
        }
        return decisions;
    }

private:
    bool literal(std::string_view l) {
        if (t_.substr(i_, l.size()) != l) return false;
        i_ += l.size();
        return true;
    }
    // One string: printable ASCII with \" and \\ as the only escapes, and whole UTF-8 sequences
    // by the rules the library checks them with (RFC 3629).
    bool text(QString& sortida) {
        if (!literal("\"")) return false;
        std::string escapat;
        bool amb_escapades = false, ascii = true;
        std::size_t tros = i_;
        while (i_ < t_.size()) {
            const auto c = static_cast<unsigned char>(t_[i_]);
            if (c == '"') {
                std::string_view valor = t_.substr(tros, i_ - tros);
                if (amb_escapades) {
                    escapat.append(valor);
                    valor = escapat;
                }
                ++i_;
                sortida = ascii ? QString::fromLatin1(valor.data(), static_cast<qsizetype>(valor.size()))
                                : qs(valor);
                return true;
            }
            if (c == '\\') {
                if (i_ + 1 >= t_.size() || (t_[i_ + 1] != '"' && t_[i_ + 1] != '\\')) return false;
                escapat.append(t_.substr(tros, i_ - tros));
                amb_escapades = true;
                tros = i_ + 1;
                i_ += 2;
            } else if (c >= 0x20 && c <= 0x7e) {
                ++i_;
            } else if (const std::size_t n = sequencia_utf8(); n > 0) {
                ascii = false;
                i_ += n;
            } else {
                return false;
            }
        }
        return false;
    }
    // The length of the whole UTF-8 sequence at the position, 0 when there is none.
    std::size_t sequencia_utf8() const {
        const auto b = [&](std::size_t k) {
            return i_ + k < t_.size() ? static_cast<unsigned char>(t_[i_ + k]) : 0u;
        };
        const auto seguent = [](unsigned v, unsigned baix, unsigned alt) { return v >= baix && v <= alt; };
        const unsigned c = b(0);
        if (seguent(c, 0xC2, 0xDF)) return seguent(b(1), 0x80, 0xBF) ? 2 : 0;
        if (seguent(c, 0xE0, 0xEF)) {
            const unsigned baix = c == 0xE0 ? 0xA0 : 0x80, alt = c == 0xED ? 0x9F : 0xBF;
            return seguent(b(1), baix, alt) && seguent(b(2), 0x80, 0xBF) ? 3 : 0;
        }
        if (seguent(c, 0xF0, 0xF4)) {
            const unsigned baix = c == 0xF0 ? 0x90 : 0x80, alt = c == 0xF4 ? 0x8F : 0xBF;
            return seguent(b(1), baix, alt) && seguent(b(2), 0x80, 0xBF) && seguent(b(3), 0x80, 0xBF) ? 4 : 0;
        }
        return 0;
    }

    std::string_view t_;
    std::size_t i_ = 0;
};

// A field as the library prints it when it is printable ASCII, straight from its UTF-16 with no
// copy in between; false, and nothing written, for any other text.
bool afegir_ascii_json(QByteArray& sortida, const QString& text) {
    const char16_t* c = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    qsizetype escapades = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (c[i] < 0x20 || c[i] > 0x7e) return false;
        escapades += c[i] == u'"' || c[i] == u'\\' ? 1 : 0;
    }
    const qsizetype inici = sortida.size();
    sortida.resize(inici + n + escapades + 2);
    char* d = sortida.data() + inici;
    *d++ = '"';
    for (qsizetype i = 0; i < n; ++i) {
        if (c[i] == u'"' || c[i] == u'\\') *d++ = '\\';
        *d++ = static_cast<char>(c[i]);
    }
    *d = '"';
    return true;
}

// One string as the library prints it in the program's files (`json_fitxer`): plain ASCII, as
// keys, decisions and times are, is written here; any other goes through the library, so that
// every byte is as it prints it.
void afegir_text_json(QByteArray& sortida, const std::string& text) {
    const bool pla = std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
    if (!pla) {
        const std::string escrit = ordered_json(text).dump(-1, ' ', false, ordered_json::error_handler_t::replace);
        sortida.append(escrit.data(), static_cast<qsizetype>(escrit.size()));
        return;
    }
    sortida.append('"');
    std::size_t tros = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '"' && text[i] != '\\') continue;
        sortida.append(text.data() + tros, static_cast<qsizetype>(i - tros)).append('\\');
        tros = i;
    }
    sortida.append(text.data() + tros, static_cast<qsizetype>(text.size() - tros)).append('"');
}

// The decisions file's text, byte for byte as `json_fitxer` prints the object of the map's
// members in its order, written straight from the map: building that document first, and
// copying its text once more, cost a store of tens of thousands of decisions half a second
// more on every decision.
QByteArray text_decisions(const DecisionsDuplicats& data) {
    if (data.empty()) return QByteArrayLiteral("{}");
    QByteArray t;
    t.reserve(static_cast<qsizetype>(data.size()) * 400);
    t.append("{\n");
    bool primer = true;
    for (const auto& [clau, d] : data) {
        t.append(primer ? "  " : ",\n  ");
        primer = false;
        if (!afegir_ascii_json(t, clau)) afegir_text_json(t, u8(clau));
        t.append(": {\n    \"decision\": ");
        if (!afegir_ascii_json(t, d.decision)) afegir_text_json(t, u8(d.decision));
        t.append(",\n    \"hash\": ");
        if (!afegir_ascii_json(t, d.hash)) afegir_text_json(t, u8(d.hash));
        t.append(",\n    \"path\": ");
        if (!afegir_ascii_json(t, d.path)) afegir_text_json(t, u8_ruta(d.path));
        t.append(",\n    \"updated\": ");
        if (!afegir_ascii_json(t, d.updated)) afegir_text_json(t, u8(d.updated));
        t.append("\n  }");
    }
    t.append("\n}");
    return t;
}

}  // namespace

const QStringList& dup_decisions_valides() {
    static const QStringList v{DECISIO_CONSERVAR, DECISIO_SOBRANT, DECISIO_SENSE};
    return v;
}

QString nota_estat_decisio_vardel(const QString& estat) {
    if (estat == u"INCOMPLET")
        return QStringLiteral(
            "Hi ha còpies marcades com POSSIBLE SOBRANT però cap còpia marcada explícitament per conservar.");
    if (estat == u"REVISAR")
        return QStringLiteral(
            "Hi ha més d'una còpia marcada per conservar. Pot ser correcte, però convé revisar-ho.");
    if (estat == u"DECISIÓ COMPLETA")
        return QStringLiteral("Una còpia marcada CONSERVAR i la resta marcades POSSIBLE SOBRANT.");
    if (estat == u"PARCIAL") return QStringLiteral("Hi ha decisions manuals pendents de completar.");
    return QStringLiteral("Encara no s'ha pres cap decisió manual.");
}

// ---- Keep suggestion -------------------------------------------------------------------

bool _nom_camera_generica_vardel(const QString& name) {
    QString base = nom_base(name);
    if (!extensio_fitxer_vardel(base).isEmpty()) base = base.left(base.lastIndexOf(u'.'));
    base = base.toLower();
    static const std::vector<QRegularExpression> patrons = [] {
        const auto o = QRegularExpression::CaseInsensitiveOption;
        return std::vector<QRegularExpression>{
            QRegularExpression(QStringLiteral("^\\d{8}_\\d{6}$"), o),
            QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}[ _-]\\d{2}[-_:]\\d{2}[-_:]\\d{2}$"), o),
            QRegularExpression(QStringLiteral("^(img|vid|dsc|pxl)[ _-]?\\d+"), o),
            QRegularExpression(QStringLiteral("^\\d{6,14}$"), o),
        };
    }();
    for (const QRegularExpression& p : patrons) {
        if (p.match(base).hasMatch()) return true;
    }
    return false;
}

int _profunditat_ruta_vardel(const QString& path) {
    return static_cast<int>(_ruta_text_vardel(path).split(u'\\', Qt::SkipEmptyParts).size());
}

SenyalsRuta _senyals_ruta_duplicat_vardel(const DetallCopiaDuplicat& detail) {
    const QString tipus = detail.tipus.isEmpty() ? TIPUS_ALTRE : detail.tipus;
    SenyalsRuta s;
    if (tipus == TIPUS_APLICACIO) {
        s.score = -1000;
        s.reasons = {QStringLiteral("És un fitxer d'aplicació o sistema.")};
        s.blocked = true;
        return s;
    }
    const auto afegir = [&](int punts, const QString& motiu) {
        s.score += punts;
        s.reasons.append(motiu);
    };
    if (tipus == TIPUS_COPIA) afegir(-8, QStringLiteral("La ruta sembla una còpia o backup."));
    if (tipus == TIPUS_RESULTAT) afegir(2, QStringLiteral("La ruta sembla un resultat/exportació."));
    if (tipus == TIPUS_TREBALL) afegir(1, QStringLiteral("La ruta sembla material de treball/projecte."));
    if (tipus == TIPUS_PERSONAL) afegir(2, QStringLiteral("És en una carpeta personal normal."));
    const QString text = _ruta_text_vardel(detail.path);
    static const QStringList secundaris{
        QStringLiteral("videos 222"),  QStringLiteral("\\recortes\\"), QStringLiteral("\\retalls\\"),
        QStringLiteral("\\copia\\"),   QStringLiteral("\\copies\\"),   QStringLiteral("\\backup\\"),
        QStringLiteral("\\backups\\"), QStringLiteral("\\temp\\"),     QStringLiteral("\\tmp\\")};
    if (std::any_of(secundaris.begin(), secundaris.end(), [&](const QString& m) { return text.contains(m); }))
        afegir(-4, QStringLiteral("La ruta té indicis de còpia secundària/recort/backup."));
    if (_nom_camera_generica_vardel(detail.path)) {
        afegir(-1, QStringLiteral("El nom sembla automàtic de càmera/gravació."));
    } else {
        afegir(1, QStringLiteral("El nom és descriptiu o no sembla generat automàticament."));
    }
    const int profunditat = _profunditat_ruta_vardel(detail.path);
    if (profunditat <= 7) afegir(1, QStringLiteral("La ruta és relativament directa."));
    if (profunditat >= 10) afegir(-1, QStringLiteral("La ruta està molt enterrada en subcarpetes."));
    return s;
}

SuggerimentConservacio suggerir_conservacio_grup_vardel(const GrupDuplicatsAvancat& group) {
    SuggerimentConservacio s;
    const std::vector<DetallCopiaDuplicat>& copies = group.path_details;
    if (copies.empty()) {
        s.action = QStringLiteral("NO HI HA PROU CRITERI");
        s.confidence = QStringLiteral("BAIXA");
        s.reason = QStringLiteral("El grup no té prou informació de rutes.");
        return s;
    }
    for (const DetallCopiaDuplicat& d : copies) {
        if (d.tipus == TIPUS_APLICACIO) {
            s.action = QStringLiteral("NO TOCAR");
            s.confidence = QStringLiteral("ALTA");
            s.reason = QStringLiteral(
                "El grup conté almenys un fitxer d'aplicació o sistema. Vardel no proposa sobrants en aquest "
                "cas.");
            return s;
        }
    }
    std::optional<double> mes_antic;
    for (const DetallCopiaDuplicat& d : copies) {
        if (d.mtime > 0 && (!mes_antic || d.mtime < *mes_antic)) mes_antic = d.mtime;
    }
    struct Fila {
        PuntuacioCopia p;
        int profunditat;
        QString clau;
    };
    std::vector<Fila> files;
    for (const DetallCopiaDuplicat& d : copies) {
        SenyalsRuta senyals = _senyals_ruta_duplicat_vardel(d);
        if (mes_antic && d.mtime == *mes_antic) {
            senyals.score += 2;
            senyals.reasons.append(
                QStringLiteral("És la còpia amb data de modificació més antiga del grup."));
        }
        files.push_back(
            {{d, senyals.score, senyals.reasons}, _profunditat_ruta_vardel(d.path), d.path.toLower()});
    }
    std::sort(files.begin(), files.end(), [](const Fila& a, const Fila& b) {
        if (a.p.score != b.p.score) return a.p.score > b.p.score;
        if (a.profunditat != b.profunditat) return a.profunditat < b.profunditat;
        return a.clau < b.clau;
    });
    for (Fila& f : files) s.ranking.push_back(std::move(f.p));
    const int millor = s.ranking[0].score;
    const int segon = s.ranking.size() > 1 ? s.ranking[1].score : -999;
    const int distancia = millor - segon;
    if (s.ranking.size() >= 2 && distancia <= 1) {
        s.action = QStringLiteral("NO HI HA PROU CRITERI");
        s.confidence = QStringLiteral("BAIXA");
        s.reason =
            QStringLiteral("Les millors còpies tenen puntuacions massa semblants. Cal mirar-les manualment.");
        return s;
    }
    s.action = QStringLiteral("CANDIDAT");
    s.candidate_path = s.ranking[0].detail.path;
    s.confidence = distancia >= 5 ? QStringLiteral("ALTA") : QStringLiteral("MITJANA");
    s.reason = s.ranking[0].reasons.mid(0, 4).join(u' ');
    return s;
}

std::pair<QString, SuggerimentConservacio> text_assistent_grup_vardel(const GrupDuplicatsAvancat& group) {
    SuggerimentConservacio s = suggerir_conservacio_grup_vardel(group);
    const auto o = [](const QString& t) { return t.isEmpty() ? GUIO : t; };
    QStringList l;
    l << QStringLiteral("GRUP ") + (group.group > 0 ? QString::number(group.group) : GUIO)
      << QString(72, u'=') << QStringLiteral("Còpies: ") + QString::number(group.count)
      << QStringLiteral("Mida de cada còpia: ") + bytes_humans(static_cast<double>(group.size))
      << QStringLiteral("Espai repetit potencial: ") + bytes_humans(static_cast<double>(group.reclaimable))
      << QStringLiteral("Criteri general: ") +
             (group.criteri.isEmpty() ? QStringLiteral("REVISAR") : group.criteri)
      << QString() << QStringLiteral("ASSISTENT VARDEL") << QString(16, u'-')
      << QStringLiteral("Resultat: ") + o(s.action) << QStringLiteral("Confiança: ") + o(s.confidence);
    if (!s.candidate_path.isEmpty())
        l << QString() << QStringLiteral("CANDIDAT A CONSERVAR:") << s.candidate_path;
    l << QString() << QStringLiteral("PER QUÈ:") << o(s.reason) << QString()
      << QStringLiteral("CÒPIES DEL GRUP:");
    for (const DetallCopiaDuplicat& d : group.path_details) {
        const QString tipus = d.tipus.isEmpty() ? TIPUS_ALTRE : d.tipus;
        l << QString() << QStringLiteral("• ") + d.path << QStringLiteral("  Tipus: ") + tipus
          << QStringLiteral("  Data: ") + _data_fitxer_vardel(d.mtime, tipus);
        QString punts = GUIO;
        for (const PuntuacioCopia& p : s.ranking) {
            if (p.detail.path == d.path) {
                punts = QString::number(p.score);
                break;
            }
        }
        l << QStringLiteral("  Puntuació orientativa: ") + punts;
    }
    l << QString() << QStringLiteral("IMPORTANT:")
      << QStringLiteral(
             "Això és només una proposta de lectura. Vardel NO ha marcat CONSERVAR ni POSSIBLE SOBRANT, i no "
             "ha "
             "esborrat ni mogut res.");
    return {l.join(u'\n'), std::move(s)};
}

// ---- Decisions -------------------------------------------------------------------------

QString _clau_decisio_duplicat_vardel(const QString& file_hash, const QString& path) {
    QString real = space::_ruta_normalitzada_vardel(path);
    if (real.isEmpty() && !path.isEmpty()) {
        // Without a real path, the plain absolute one keeps two such files apart.
        real = path.contains(QChar(u'\0')) ? path : ruta_absoluta_espai(path);
        real.replace(u'/', u'\\');
        real = real.toCaseFolded();
    }
    QByteArray dades = file_hash.trimmed().toLower().toUtf8();
    dades.append('\n');
    const std::string bytes = u8_ruta(real);
    dades.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return QString::fromLatin1(QCryptographicHash::hash(dades, QCryptographicHash::Sha256).toHex());
}

QString llegir_decisio_duplicat_vardel(const DecisionsDuplicats& decisions, const QString& file_hash,
                                       const QString& path) {
    const auto it = decisions.find(_clau_decisio_duplicat_vardel(file_hash, path));
    if (it == decisions.end()) return DECISIO_SENSE;
    const QString d = decisio_normalitzada(it->second.decision);
    return dup_decisions_valides().contains(d) ? d : DECISIO_SENSE;
}

std::optional<QString> posar_decisio_duplicat_vardel(DecisionsDuplicats& decisions, const QString& file_hash,
                                                     const QString& path, const QString& decision) {
    const QString d = decisio_normalitzada(decision);
    if (!dup_decisions_valides().contains(d)) return QStringLiteral("Decisió de duplicat no vàlida.");
    const QString clau = _clau_decisio_duplicat_vardel(file_hash, path);
    if (d == DECISIO_SENSE) {
        decisions.erase(clau);
    } else {
        decisions[clau] = DecisioDuplicat{d, file_hash, path, ara_iso()};
    }
    return std::nullopt;
}

ResumDecisionsGrup resum_decisions_grup_vardel(const GrupDuplicatsAvancat& group,
                                               const DecisionsDuplicats& decisions) {
    ResumDecisionsGrup r;
    for (const QString& p : group.paths) {
        const QString d = llegir_decisio_duplicat_vardel(decisions, group.hash, p);
        if (d == DECISIO_CONSERVAR) {
            r.conservar += 1;
        } else if (d == DECISIO_SOBRANT) {
            r.sobrant += 1;
        } else {
            r.sense += 1;
        }
    }
    if (r.sobrant > 0 && r.conservar == 0) {
        r.state = QStringLiteral("INCOMPLET");
    } else if (r.conservar > 1) {
        r.state = QStringLiteral("REVISAR");
    } else if (r.conservar == 1 && r.sobrant == std::max(0, group.count - 1)) {
        r.state = QStringLiteral("DECISIÓ COMPLETA");
    } else if (r.conservar + r.sobrant > 0) {
        r.state = QStringLiteral("PARCIAL");
    } else {
        r.state = DECISIO_SENSE;
    }
    r.note = nota_estat_decisio_vardel(r.state);
    return r;
}

ResumGlobalDecisions resum_global_decisions_duplicats_vardel(const std::vector<GrupDuplicatsAvancat>& groups,
                                                             const DecisionsDuplicats& decisions) {
    ResumGlobalDecisions g;
    for (const GrupDuplicatsAvancat& grup : groups) {
        g.groups_total += 1;
        if (grup.criteri.startsWith(QStringLiteral("NO TOCAR"))) g.groups_no_touch += 1;
        const ResumDecisionsGrup r = resum_decisions_grup_vardel(grup, decisions);
        if (r.state == u"DECISIÓ COMPLETA") {
            g.groups_complete += 1;
            g.complete_reclaimable += grup.reclaimable;
        } else if (r.state == u"PARCIAL") {
            g.groups_partial += 1;
        } else if (r.state == u"INCOMPLET") {
            g.groups_incomplete += 1;
        } else {
            g.groups_undecided += 1;
        }
        g.files_keep += r.conservar;
        g.files_surplus += r.sobrant;
        g.files_undecided += r.sense;
        g.surplus_bytes_marked += grup.size * r.sobrant;
    }
    return g;
}

std::vector<FilaRevisioGuiada> construir_revisio_guiada_duplicats_vardel(
    const std::vector<GrupDuplicatsAvancat>& groups, const DecisionsDuplicats& decisions) {
    std::vector<FilaRevisioGuiada> files;
    for (const GrupDuplicatsAvancat& g : groups) {
        const ResumDecisionsGrup r = resum_decisions_grup_vardel(g, decisions);
        const SuggerimentConservacio s = suggerir_conservacio_grup_vardel(g);
        FilaRevisioGuiada f;
        f.group = g.group;
        f.copies = g.count;
        f.size = g.size;
        f.reclaimable = g.reclaimable;
        f.criterion = g.criteri.isEmpty() ? QStringLiteral("REVISAR") : g.criteri;
        f.manual_state = r.state.isEmpty() ? DECISIO_SENSE : r.state;
        f.assistant_action = s.action.isEmpty() ? GUIO : s.action;
        f.assistant_confidence = s.confidence.isEmpty() ? GUIO : s.confidence;
        f.candidate_path = s.candidate_path;
        f.reason = s.reason;
        files.push_back(std::move(f));
    }
    const auto rang = [](const QString& estat) {
        if (estat == u"INCOMPLET") return 0;
        if (estat == u"PARCIAL") return 1;
        if (estat == u"SENSE DECIDIR") return 2;
        if (estat == u"DECISIÓ COMPLETA") return 3;
        return 9;
    };
    std::stable_sort(files.begin(), files.end(), [&](const FilaRevisioGuiada& a, const FilaRevisioGuiada& b) {
        const int ra = rang(a.manual_state), rb = rang(b.manual_state);
        if (ra != rb) return ra < rb;
        if (a.reclaimable != b.reclaimable) return a.reclaimable > b.reclaimable;
        return a.group < b.group;
    });
    return files;
}

QString carpeta_fitxers_avancats_vardel() {
    const QString carpeta = QDir(carpeta_dades_vardel()).filePath(QStringLiteral("fitxers_avancats"));
    crear_carpeta_dades(carpeta);
    return QDir::toNativeSeparators(carpeta);
}

QString _fitxer_decisions_duplicats_vardel() {
    return QDir::toNativeSeparators(
        QDir(carpeta_fitxers_avancats_vardel()).filePath(QStringLiteral("decisions_duplicats.json")));
}

CarregaDecisions carregar_decisions_duplicats_vardel(const QString& ruta_donada, bool apartar,
                                                     std::optional<std::chrono::milliseconds> espera_torn,
                                                     int intents_lectura) {
    CarregaDecisions c;
    QString ruta = ruta_donada;
    try {
        if (ruta.isEmpty()) ruta = _fitxer_decisions_duplicats_vardel();
    } catch (const std::exception& e) {
        c.avis = QStringLiteral("No s'ha pogut preparar la carpeta de decisions: %1").arg(qs(e.what()));
        c.bloquejat = true;
        return c;
    }
    // Setting a damaged file aside changes the store: in its turn. Without the turn it is still
    // read, and changed in nothing.
    std::optional<TornMagatzem> torn;
    if (apartar) torn.emplace(ruta, espera_torn);
    const plataforma::LecturaFitxer lectura = llegir_magatzem(ruta, MIDA_MAXIMA_DECISIONS, intents_lectura);
    if (lectura.estat == plataforma::EstatObertura::NoExisteix) return c;
    if (const auto motiu = motiu_magatzem_illegible(lectura)) {
        // Out of reach for now (held, no read right, an I/O error): it may be whole, so it stays
        // as it is and nothing is saved over it.
        c.bloquejat = true;
        c.avis = QStringLiteral(
                     "No s'ha pogut llegir el fitxer de decisions de duplicats (%1):\n%2\n"
                     "Vardel no el reemplaçarà mentre no es pugui llegir.")
                     .arg(*motiu, ruta);
        return c;
    }
    QString problema;
    ConstructorDecisions constructor;
    if (lectura.estat == plataforma::EstatObertura::NoRegular) {
        problema = QStringLiteral("no és un fitxer normal");
    } else if (lectura.massa_gran) {
        problema = QStringLiteral("és massa gran");
    } else if (auto canonic = LectorCanonic(lectura.dades).llegir()) {
        constructor.decisions = std::move(*canonic);
    } else if (json_massa_profund(lectura.dades)) {
        problema = text_massa_profund();
    } else {
        bool ok = false;
        try {
            ok = json::sax_parse(lectura.dades.data(), lectura.dades.data() + lectura.dades.size(), &constructor);
        } catch (const std::exception&) {
            ok = false;
        }
        // Taken as the end of the text, a NUL would leave out what follows it from the next save.
        if (!ok || resta_despres_del_json(lectura.dades))
            problema = QStringLiteral("no és JSON vàlid");
        else if (!constructor.arrel_objecte)
            problema = QStringLiteral("no és un objecte JSON");
    }
    if (!problema.isEmpty()) {
        c.bloquejat = true;
        if (!apartar) return c;
        // Never replaced by the next save: it goes aside for the user to look at.
        const auto apartat = torn->obtingut() ? apartar_fitxer_malmes(ruta) : std::nullopt;
        if (!torn->obtingut()) {
            c.avis = QStringLiteral(
                         "El fitxer de decisions de duplicats no es pot llegir (%1) i no s'ha pogut "
                         "apartar:\n%2\n%3")
                         .arg(problema, ruta, *torn->refus());
        } else if (apartat) {
            c.bloquejat = false;
            c.avis =
                QStringLiteral(
                    "El fitxer de decisions de duplicats no es podia llegir (%1). S'ha apartat com a:\n%2\n"
                    "Les decisions es tornen a guardar en un fitxer nou.")
                    .arg(problema, *apartat);
        } else {
            c.avis =
                QStringLiteral(
                    "El fitxer de decisions de duplicats no es pot llegir (%1) i no s'ha pogut apartar:\n%2\n"
                    "Vardel no el reemplaçarà: les decisions noves no es podran guardar fins que el moguis o "
                    "li canviïs el nom.")
                    .arg(problema, ruta);
        }
        return c;
    }
    c.decisions = std::move(constructor.decisions);
    return c;
}

std::optional<QString> guardar_decisions_duplicats_vardel(const DecisionsDuplicats& data,
                                                          const QString& ruta_donada) {
    QString ruta = ruta_donada;
    try {
        if (ruta.isEmpty()) ruta = _fitxer_decisions_duplicats_vardel();
    } catch (const std::exception& e) {
        return qs(e.what());
    }
    QByteArray text;
    try {
        text = text_decisions(data);
    } catch (const std::exception& e) {
        return qs(e.what());
    }
    const TornMagatzem torn(ruta);
    if (!torn.obtingut()) return torn.refus();
    return escriure_magatzem(ruta, text, MIDA_MAXIMA_DECISIONS);
}

MagatzemDecisionsDuplicats::MagatzemDecisionsDuplicats(QString ruta) : ruta_(std::move(ruta)) {}

CarregaDecisions MagatzemDecisionsDuplicats::llegir(const QString& ruta) {
    // A read waits for no change of another: the file is always replaced whole.
    return carregar_decisions_duplicats_vardel(ruta, true, std::chrono::milliseconds(0),
                                               INTENTS_LECTURA_MAGATZEM);
}

std::optional<QString> MagatzemDecisionsDuplicats::adoptar(const CarregaDecisions& carrega) {
    if (!carrega.bloquejat) {
        decisions_ = carrega.decisions;
        llegides_ = true;
    }
    return carrega.avis;
}

std::optional<QString> MagatzemDecisionsDuplicats::adoptar(CarregaDecisions&& carrega) {
    if (!carrega.bloquejat) {
        substituir(std::move(carrega.decisions));
        llegides_ = true;
    }
    return std::move(carrega.avis);
}

void MagatzemDecisionsDuplicats::substituir(DecisionsDuplicats&& noves) {
    auto velles = std::make_shared<DecisionsDuplicats>(std::move(noves));
    std::swap(decisions_, *velles);
    if (!velles->empty()) deixar_anar_en_segon_pla(std::move(velles));
}

std::optional<QString> MagatzemDecisionsDuplicats::carregar() {
    return adoptar(llegir(ruta_));
}

QString MagatzemDecisionsDuplicats::decisio(const QString& hash, const QString& path) const {
    return llegir_decisio_duplicat_vardel(decisions_, hash, path);
}

MagatzemDecisionsDuplicats::Canvi MagatzemDecisionsDuplicats::desar(const QString& ruta_donada,
                                                                    const QString& hash, const QString& path,
                                                                    const QString& decision) {
    Canvi canvi;
    const QString d = decisio_normalitzada(decision);
    if (!dup_decisions_valides().contains(d)) {
        canvi.error = QStringLiteral("Decisió de duplicat no vàlida.");
        return canvi;
    }
    // What another window or another running copy saved since is kept: the change goes into the
    // file as it is now, and nobody else saves it until this one has.
    QString ruta = ruta_donada;
    try {
        if (ruta.isEmpty()) ruta = _fitxer_decisions_duplicats_vardel();
    } catch (const std::exception& e) {
        canvi.error = QStringLiteral("No s'ha pogut preparar la carpeta de decisions: %1").arg(qs(e.what()));
        return canvi;
    }
    const TornMagatzem torn(ruta);
    if (!torn.obtingut()) {
        canvi.error = torn.refus();
        return canvi;
    }
    // On a worker: a backup or an antivirus that holds the file for a moment is waited for.
    CarregaDecisions disc = carregar_decisions_duplicats_vardel(ruta, true, std::nullopt, INTENTS_LECTURA_MAGATZEM);
    if (disc.bloquejat) {
        canvi.error = disc.avis.value_or(QStringLiteral("El fitxer de decisions no es pot llegir."));
        return canvi;
    }
    canvi.avis = disc.avis;
    DecisionsDuplicats nou = std::move(disc.decisions);
    // The user's change is the newest word on its copy, whatever time another entry carries
    // (a clock set back, the hour repeated when summer time ends).
    posar_decisio_duplicat_vardel(nou, hash, path, d);
    if (llegir_decisio_duplicat_vardel(nou, hash, path) != d) {
        canvi.error = QStringLiteral("La decisió no s'ha pogut aplicar.");
        return canvi;
    }
    if (const auto error = guardar_decisions_duplicats_vardel(nou, ruta)) {
        canvi.error = *error;
        return canvi;
    }
    canvi.decisions = std::move(nou);
    return canvi;
}

void MagatzemDecisionsDuplicats::adoptar(const Canvi& canvi) {
    if (canvi.error) return;
    decisions_ = canvi.decisions;
    llegides_ = true;
}

void MagatzemDecisionsDuplicats::adoptar(Canvi&& canvi) {
    if (canvi.error) return;
    substituir(std::move(canvi.decisions));
    llegides_ = true;
}

MagatzemDecisionsDuplicats::Canvi MagatzemDecisionsDuplicats::decidir(const QString& hash,
                                                                      const QString& path,
                                                                      const QString& decision) {
    Canvi canvi = desar(ruta_, hash, path, decision);
    adoptar(static_cast<const Canvi&>(canvi));
    return canvi;
}

}  // namespace vardel
