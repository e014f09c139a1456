#include "comu/reparacions.h"

#include <QDir>
#include <QRegularExpression>
#include <cstring>
#include <string>

#include "comu/ajudants_windows.h"
#include "comu/fitxers.h"
#include "comu/text.h"
#include "plataforma/fitxers.h"

namespace vardel {

namespace {

// Every label the card reads sits at the start of its line.
constexpr std::size_t LINIA_MAXIMA = 4096;

// The text after `etiqueta` when the trimmed line begins with it (any case).
std::optional<QString> despres_etiqueta(const QString& linia, const QString& etiqueta) {
    const QString neta = linia.trimmed();
    if (!neta.startsWith(etiqueta, Qt::CaseInsensitive)) return std::nullopt;
    return neta.mid(etiqueta.size()).trimmed();
}

std::optional<long long> xifra_inicial(const QString& valor) {
    static const QRegularExpression xifres(QStringLiteral("^(\\d+)"));
    const auto m = xifres.match(valor);
    if (!m.hasMatch()) return std::nullopt;
    bool ok = false;
    const long long n = m.captured(1).toLongLong(&ok);
    return ok ? std::optional<long long>(n) : std::nullopt;
}

class LectorInforme {
public:
    LecturaInformeSfc r;

    // False once nothing further can change the result.
    bool linia(const QString& text) {
        if (!vist_pendents_) {
            if (const auto v = despres_etiqueta(text, QStringLiteral("Encara presents:"))) {
                vist_pendents_ = true;
                r.pendents = xifra_inicial(*v);
            }
        }
        if (!vist_nous_) {
            if (const auto v = despres_etiqueta(text, QStringLiteral("Nous després:"))) {
                vist_nous_ = true;
                r.nous = xifra_inicial(*v);
            }
        }
        bloc(text);
        return !(vist_pendents_ && vist_nous_ && bloc_acabat_);
    }

    // At the end: without the heading the whole report is the block.
    void acabar() {
        if (!vist_verificacio_) r.criteri = criteri_sense_capcalera_;
    }

private:
    void bloc(const QString& text) {
        static const QString verificacio = QStringLiteral("VERIFICACIÓ DESPRÉS");
        static const QString comparacio = QStringLiteral("COMPARACIÓ");
        if (bloc_acabat_) return;
        QString tros = text;
        if (!vist_verificacio_) {
            // Until the heading shows up, keep the first criterion before any "COMPARACIÓ",
            // which stands when the heading never comes.
            const qsizetype pos = tros.indexOf(verificacio);
            if (pos < 0) {
                if (!sense_tancat_) {
                    const qsizetype c = tros.indexOf(comparacio);
                    if (!vist_criteri_sense_) {
                        if (const auto v =
                                despres_etiqueta(c < 0 ? tros : tros.left(c), QStringLiteral("Criteri:"))) {
                            vist_criteri_sense_ = true;
                            criteri_sense_capcalera_ = *v;
                        }
                    }
                    if (c >= 0) sense_tancat_ = true;
                }
                return;
            }
            vist_verificacio_ = true;
            tros = tros.mid(pos + verificacio.size());
        }
        if (const qsizetype pos = tros.indexOf(comparacio); pos >= 0) {
            tros = tros.left(pos);
            bloc_acabat_ = true;
        }
        if (const auto c = despres_etiqueta(tros, QStringLiteral("Criteri:"))) {
            r.criteri = *c;
            bloc_acabat_ = true;
        }
    }

    bool vist_pendents_ = false;
    bool vist_nous_ = false;
    bool vist_verificacio_ = false;
    bool bloc_acabat_ = false;
    bool vist_criteri_sense_ = false;
    bool sense_tancat_ = false;
    QString criteri_sense_capcalera_;
};

}  // namespace

QString carpeta_reparacions_integritat() {
    const QString carpeta = QDir::cleanPath(QDir(QDir::fromNativeSeparators(carpeta_dades_vardel()))
                                                .filePath(QStringLiteral("reparacions_integritat")));
    crear_carpeta_dades(carpeta);
    return QDir::toNativeSeparators(carpeta);
}

std::optional<LecturaInformeSfc> llegir_informe_sfc(const QString& ruta) {
    plataforma::FitxerLectura fitxer;
    if (fitxer.obrir(u8(ruta)) != plataforma::EstatObertura::Obert) return std::nullopt;
    LectorInforme lector;
    std::string linia;
    bool llarga = false;  // the rest of an over-long line is skipped
    char bloc[64 * 1024];
    const auto tancar_linia = [&]() {
        if (!linia.empty() && linia.back() == '\r') linia.pop_back();
        const bool segueix = lector.linia(qs(linia));
        linia.clear();
        llarga = false;
        return segueix;
    };
    for (;;) {
        const long long n = fitxer.llegir(bloc, sizeof bloc);
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        const char* p = bloc;
        const char* fi = bloc + n;
        while (p < fi) {
            const char* salt =
                static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(fi - p)));
            const char* final_tros = salt ? salt : fi;
            if (!llarga) {
                const std::size_t cap = LINIA_MAXIMA - linia.size();
                const std::size_t tros = static_cast<std::size_t>(final_tros - p);
                linia.append(p, std::min(cap, tros));
                if (tros > cap) llarga = true;
            }
            if (!salt) break;
            if (!tancar_linia()) {
                lector.acabar();
                return lector.r;
            }
            p = salt + 1;
        }
    }
    if (!linia.empty() || llarga) tancar_linia();
    lector.acabar();
    return lector.r;
}

}  // namespace vardel
