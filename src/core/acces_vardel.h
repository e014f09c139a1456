#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The owner password. Only a salted PBKDF2-HMAC-SHA256 verifier is kept, in
// "acces_vardel.json" of the owner access folder; the password itself is never written.
// Functions here touch no widget and may run on any thread; the login runs them on one
// worker at a time.
namespace vardel {

inline constexpr int VARDEL_PBKDF2_ITERATIONS = 240000;
// A stored count above this counts as a damaged file: a check must not freeze the login.
inline constexpr long long VARDEL_PBKDF2_ITERACIONS_MAXIMES = 10000000;
inline constexpr int VARDEL_MIDA_SALT = 16;
inline constexpr int VARDEL_MIDA_VERIFICADOR = 32;

// LOCALAPPDATA\LurviaVardel, or <home>/LurviaVardel when LOCALAPPDATA is unset.
QString carpeta_acces_vardel();
QString fitxer_acces_vardel();

// The 32-byte verifier of the UTF-8 bytes of `password`; empty when OpenSSL fails.
QByteArray _hash_contrasenya_vardel(const QString& password, const QByteArray& salt,
                                    int iterations = VARDEL_PBKDF2_ITERATIONS);

// What an access file holds, read leniently: absent keys give an empty salt or verifier and
// the default count.
struct RegistreAcces {
    QByteArray salt;
    QByteArray hash;
    int iteracions = VARDEL_PBKDF2_ITERATIONS;
};

// One reading of the access file.
struct LecturaAcces {
    enum class Estat { Absent, Valid, Malmes };
    Estat estat = Estat::Absent;
    RegistreAcces registre;  // when Valid
    QString motiu;           // when Malmes: why, in Catalan
    bool illegible =
        false;  // when Malmes: the file could not be read now (held, I/O error), so it may be whole
};
LecturaAcces llegir_fitxer_acces_vardel();

// The file's text for a new verifier: keys in order, two spaces, no final line feed.
QByteArray contingut_fitxer_acces_vardel(const QByteArray& salt, const QByteArray& hash, int iteracions,
                                         const QString& creat);

struct ResultatDesament {
    std::optional<QString> error;    // the failure's text; no value on success
    std::optional<QString> apartat;  // where a damaged file that stood in the way was kept
    // A valid access file was already there (another copy created its password meanwhile):
    // nothing was written, and `error` says so.
    bool ja_n_hi_havia = false;
};
// Writes the first access file with a fresh salt (atomically), in the store's turn
// (`TornMagatzem`); an existing valid file is never rewritten. A file already there that
// cannot be read as an access file is first moved aside; when that fails, or the turn is
// refused, nothing is written.
ResultatDesament guardar_contrasenya_vardel(const QString& password);

bool existeix_contrasenya_vardel();

// A login's check. A file that cannot be read is read again for a short while (another
// program may hold it for a moment); when it still cannot, `illegible` says why, with the
// system's words, and the password was not judged.
struct ComprovacioAcces {
    bool ok = false;
    std::optional<QString> illegible;
};
ComprovacioAcces comprovar_acces_vardel(const QString& password);
inline constexpr int INTENTS_LECTURA_ACCES = 10;
// Never throws: a missing, damaged, unreadable or mismatching file answers false.
bool comprovar_contrasenya_vardel(const QString& password);
// Deletes the access file, in the store's turn (had without its lock file when a full disk
// leaves no room for one); true also when there was none. `motiu`, when given, gets why not.
bool restablir_contrasenya_vardel(QString* motiu = nullptr);

}  // namespace vardel
