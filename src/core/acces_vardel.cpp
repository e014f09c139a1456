#include "core/acces_vardel.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "comu/fitxers.h"
#include "comu/json.h"
#include "comu/rellotge.h"
#include "comu/text.h"
#include "plataforma/entorn.h"
#include "plataforma/fitxers.h"

namespace vardel {

namespace {

// Far above any real access file: a bigger one is not ours.
constexpr std::uint64_t MIDA_MAXIMA_FITXER = 64 * 1024;

// Strict hexadecimal: an odd length or any other character is no value.
std::optional<QByteArray> bytes_de_hex(const std::string& text) {
    if (text.size() % 2 != 0) return std::nullopt;
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(text.size() / 2));
    auto xifra = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < text.size(); i += 2) {
        const int alt = xifra(text[i]);
        const int baix = xifra(text[i + 1]);
        if (alt < 0 || baix < 0) return std::nullopt;
        bytes.append(static_cast<char>(alt * 16 + baix));
    }
    return bytes;
}

LecturaAcces malmes(QString motiu) {
    LecturaAcces l;
    l.estat = LecturaAcces::Estat::Malmes;
    l.motiu = std::move(motiu);
    return l;
}

// A hex key: absent or null gives empty bytes; anything but hexadecimal text is damage.
bool llegir_hex(const json& objecte, const char* clau, QByteArray& desti) {
    const json& valor = camp_json(objecte, clau);
    if (valor.is_null()) {
        desti.clear();
        return true;
    }
    if (!valor.is_string()) return false;
    const auto bytes = bytes_de_hex(valor.get<std::string>());
    if (!bytes) return false;
    desti = *bytes;
    return true;
}

}  // namespace

QString carpeta_acces_vardel() {
    // The system's own folder: LOCALAPPDATA is the user's to set.
    const std::string local =
        plataforma::Entorn::actual().carpeta_coneguda(plataforma::CarpetaConeguda::DadesLocals);
    const QString base = !local.empty() ? qs(local) : qs(plataforma::Entorn::actual().carpeta_usuari());
    return QDir::cleanPath(QDir(base).filePath(QStringLiteral("LurviaVardel")));
}

QString fitxer_acces_vardel() {
    return QDir(carpeta_acces_vardel()).filePath(QStringLiteral("acces_vardel.json"));
}

QByteArray _hash_contrasenya_vardel(const QString& password, const QByteArray& salt, int iterations) {
    const QByteArray utf8 = password.toUtf8();
    QByteArray clau(VARDEL_MIDA_VERIFICADOR, '\0');
    const int ok = PKCS5_PBKDF2_HMAC(
        utf8.constData(), static_cast<int>(utf8.size()),
        reinterpret_cast<const unsigned char*>(salt.constData()), static_cast<int>(salt.size()), iterations,
        EVP_sha256(), static_cast<int>(clau.size()), reinterpret_cast<unsigned char*>(clau.data()));
    if (ok != 1) return {};
    return clau;
}

namespace {

// An access file as read: opened once and judged from the handle, so a FIFO never blocks and
// nothing can be swapped in between a check and the read.
LecturaAcces interpretar_acces(const QString& ruta, const plataforma::LecturaFitxer& lectura_fitxer) {
    switch (lectura_fitxer.estat) {
        case plataforma::EstatObertura::NoExisteix:
            // A link that leads nowhere is in the way of a new file: not ours.
            if (QFileInfo(ruta).isSymLink()) return malmes(QStringLiteral("no és un fitxer"));
            return {};
        case plataforma::EstatObertura::NoRegular:
            return malmes(QStringLiteral("no és un fitxer"));
        case plataforma::EstatObertura::Ocupat:
        case plataforma::EstatObertura::Error: {
            LecturaAcces l = malmes(motiu_magatzem_illegible(lectura_fitxer).value_or(QString()));
            l.illegible = true;
            return l;
        }
        case plataforma::EstatObertura::Obert:
            break;
    }
    if (lectura_fitxer.massa_gran) return malmes(QStringLiteral("és massa gran per ser un fitxer d'accés"));
    const QByteArray dades(lectura_fitxer.dades.data(), static_cast<qsizetype>(lectura_fitxer.dades.size()));
    const auto objecte = analitzar_json(dades);
    if (!objecte || !objecte->is_object()) return malmes(QStringLiteral("no és un objecte JSON vàlid"));

    LecturaAcces lectura;
    lectura.estat = LecturaAcces::Estat::Valid;
    if (!llegir_hex(*objecte, "salt_hex", lectura.registre.salt))
        return malmes(QStringLiteral("salt_hex no és hexadecimal"));
    if (!llegir_hex(*objecte, "hash_hex", lectura.registre.hash))
        return malmes(QStringLiteral("hash_hex no és hexadecimal"));
    if (lectura.registre.hash.size() != VARDEL_MIDA_VERIFICADOR) {
        return malmes(QStringLiteral("la verificació no té 32 bytes"));
    }
    const json& iteracions = camp_json(*objecte, "iteracions");
    if (!iteracions.is_null()) {
        const auto n = iteracions.is_boolean() ? std::nullopt : enter_de_json(iteracions);
        if (!n || *n < 0) return malmes(QStringLiteral("iteracions no és un enter vàlid"));
        if (*n > VARDEL_PBKDF2_ITERACIONS_MAXIMES) return malmes(QStringLiteral("iteracions és massa gran"));
        if (*n > 0) lectura.registre.iteracions = static_cast<int>(*n);
    }
    return lectura;
}

}  // namespace

LecturaAcces llegir_fitxer_acces_vardel() {
    const QString ruta = fitxer_acces_vardel();
    return interpretar_acces(ruta, llegir_magatzem(ruta, MIDA_MAXIMA_FITXER));
}

QByteArray contingut_fitxer_acces_vardel(const QByteArray& salt, const QByteArray& hash, int iteracions,
                                         const QString& creat) {
    ordered_json registre;
    registre["version"] = 1;
    registre["algoritme"] = "PBKDF2-HMAC-SHA256";
    registre["iteracions"] = iteracions;
    registre["salt_hex"] = salt.toHex().toStdString();
    registre["hash_hex"] = hash.toHex().toStdString();
    registre["creat"] = u8(creat);
    const std::string text = json_fitxer(registre);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

ResultatDesament guardar_contrasenya_vardel(const QString& password) {
    ResultatDesament resultat;
    try {
        const QString carpeta = carpeta_acces_vardel();
        if (auto motiu = preparar_carpeta_dades(carpeta)) {
            resultat.error = std::move(motiu);
            return resultat;
        }
        const QString ruta = fitxer_acces_vardel();
        // A damaged file set aside and the new one written in one turn: another copy saving a
        // password meanwhile would have its file set aside as damaged, or replaced unseen.
        const TornMagatzem torn(ruta);
        if (!torn.obtingut()) {
            resultat.error = torn.refus();
            return resultat;
        }
        const LecturaAcces actual =
            interpretar_acces(ruta, llegir_magatzem_per_canviar(ruta, MIDA_MAXIMA_FITXER));
        if (actual.illegible) {
            // Out of reach for now, not damaged: the password it holds may be whole.
            resultat.error = QStringLiteral("No s'ha pogut llegir el fitxer d'accés actual (") +
                             actual.motiu + QStringLiteral("): ") + QDir::toNativeSeparators(ruta) +
                             QStringLiteral("\nVardel no el reemplaçarà mentre no es pugui llegir.");
            return resultat;
        }
        if (actual.estat == LecturaAcces::Estat::Valid) {
            // Created by another copy since this one's first-run window opened: its password
            // is the owner's, and this one is refused.
            resultat.ja_n_hi_havia = true;
            resultat.error = QStringLiteral(
                "Mentrestant s'ha creat una contrasenya en un altre Vardel obert, i aquesta no s'ha desat. "
                "Entra amb la contrasenya que s'hi ha creat.");
            return resultat;
        }
        if (actual.estat == LecturaAcces::Estat::Malmes) {
            resultat.apartat = apartar_fitxer_malmes(ruta);
            if (!resultat.apartat) {
                resultat.error = QStringLiteral("El fitxer d'accés actual està malmès (") + actual.motiu +
                                 QStringLiteral(") i no s'ha pogut apartar: ") +
                                 QDir::toNativeSeparators(ruta);
                return resultat;
            }
            resultat.apartat = QDir::toNativeSeparators(*resultat.apartat);
        }
        QByteArray salt(VARDEL_MIDA_SALT, '\0');
        if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), static_cast<int>(salt.size())) != 1) {
            resultat.error = QStringLiteral("El sistema no ha donat bytes aleatoris per a la sal.");
            return resultat;
        }
        const QByteArray hash = _hash_contrasenya_vardel(password, salt, VARDEL_PBKDF2_ITERATIONS);
        if (hash.size() != VARDEL_MIDA_VERIFICADOR) {
            resultat.error = QStringLiteral("No s'ha pogut calcular la verificació PBKDF2.");
            return resultat;
        }
        const QDateTime ara = Rellotge::actual().ara();
        const QString creat = ara.date().toString(QStringLiteral("yyyy-MM-dd")) + u'T' +
                              ara.time().toString(QStringLiteral("HH:mm:ss"));
        resultat.error = escriure_magatzem(
            ruta, contingut_fitxer_acces_vardel(salt, hash, VARDEL_PBKDF2_ITERATIONS, creat),
            MIDA_MAXIMA_FITXER);
    } catch (const std::exception& e) {
        resultat.error = qs(e.what());
    } catch (...) {
        resultat.error = QStringLiteral("Error desconegut");
    }
    return resultat;
}

bool existeix_contrasenya_vardel() {
    return QFileInfo(fitxer_acces_vardel()).isFile();
}

ComprovacioAcces comprovar_acces_vardel(const QString& password) {
    ComprovacioAcces r;
    try {
        LecturaAcces lectura = llegir_fitxer_acces_vardel();
        for (int intent = 1; lectura.illegible && intent < INTENTS_LECTURA_ACCES; ++intent) {
            Rellotge::actual().dormir(PAUSA_LECTURA_MAGATZEM);
            lectura = llegir_fitxer_acces_vardel();
        }
        if (lectura.illegible) {
            r.illegible = QStringLiteral("No s'ha pogut llegir el fitxer d'accés (") + lectura.motiu +
                          QStringLiteral("): ") + QDir::toNativeSeparators(fitxer_acces_vardel());
            return r;
        }
        if (lectura.estat != LecturaAcces::Estat::Valid) return r;
        const QByteArray calculat =
            _hash_contrasenya_vardel(password, lectura.registre.salt, lectura.registre.iteracions);
        if (calculat.size() != lectura.registre.hash.size() || calculat.isEmpty()) return r;
        r.ok = CRYPTO_memcmp(calculat.constData(), lectura.registre.hash.constData(),
                             static_cast<size_t>(calculat.size())) == 0;
    } catch (...) {
        r.ok = false;
    }
    return r;
}

bool comprovar_contrasenya_vardel(const QString& password) {
    return comprovar_acces_vardel(password).ok;
}

bool restablir_contrasenya_vardel(QString* motiu) {
    const QString ruta = fitxer_acces_vardel();
    if (const QFileInfo info(ruta); !info.exists() && !info.isSymLink()) return true;
    // Never in the middle of another copy's save, which would put a password back. A deletion
    // needs no room: on a full disk it is done without the lock file, while no copy holds one.
    const TornMagatzem torn(ruta, std::nullopt, UsTornMagatzem::Esborrar);
    if (!torn.obtingut()) {
        if (motiu != nullptr) *motiu = *torn.refus();
        return false;
    }
    // By its name in the folder the turn holds, so a folder swapped since changes nothing.
    const auto error = esborrar_fitxer_propi(ruta);
    if (!error) return true;
    if (motiu != nullptr)
        *motiu =
            QStringLiteral("No s'ha pogut esborrar %1 (%2).").arg(QDir::toNativeSeparators(ruta), *error);
    return false;
}

}  // namespace vardel
