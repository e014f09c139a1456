/*
 * Reads files whole under a size limit, names and recognises the temporaries of atomic writes,
 * judges whether a temporary or lock left behind still has a living owner, and words failures for
 * the user. Both readers pass an opened file to one bounded loop, and both path-based writers
 * split the path and write through a folder opened for that call. A temporary's name carries its
 * writer's pid, which the parser recovers and the orphan test weighs against running processes or,
 * for this process, against a mutex-guarded registry of live names.
 */
#include "plataforma/fitxers.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <set>

#include "plataforma/elevacio.h"
#include "plataforma/processos_vius.h"

namespace vardel::plataforma {

namespace {

// The whole of the file `f` opened as `estat`, at most `limit` bytes.
LecturaFitxer llegir_obert(FitxerLectura& f, EstatObertura estat, std::uint64_t limit) {
    LecturaFitxer r;
    r.estat = estat;
    if (r.estat != EstatObertura::Obert) {
        r.error = f.error();
        return r;
    }
    // Refusing by the size at opening avoids reserving memory for a file that would be rejected
    // anyway.
    if (f.mida() > limit) {
        r.massa_gran = true;
        return r;
    }
    r.dades.reserve(static_cast<std::size_t>(f.mida()));
    char bloc[64 * 1024];
    for (;;) {
        const long long n = f.llegir(bloc, sizeof bloc);
        if (n == 0) break;
        // What was read before the failure is dropped, so a caller cannot take a partial content
        // for the whole.
        if (n < 0) {
            r.estat = EstatObertura::Error;
            r.error = f.error();
            r.dades.clear();
            return r;
        }
        // A file that grows while it is read is held to the same limit.
        if (r.dades.size() + static_cast<std::size_t>(n) > limit) {
            r.massa_gran = true;
            r.dades.clear();
            return r;
        }
        r.dades.append(bloc, static_cast<std::size_t>(n));
    }
    return r;
}

}  // namespace

LecturaFitxer Fitxers::llegir_regular(const std::string& ruta, std::uint64_t limit) const {
    FitxerLectura f;
    const EstatObertura estat = f.obrir(ruta);
    return llegir_obert(f, estat, limit);
}

LecturaFitxer Fitxers::llegir_a_carpeta(const CarpetaDades& carpeta, const std::string& nom,
                                        std::uint64_t limit) const {
    FitxerLectura f;
    const EstatObertura estat = f.obrir_a(carpeta, nom);
    return llegir_obert(f, estat, limit);
}

namespace {

const std::string MARCA_TEMPORAL = ".vardel-";
const std::string FINAL_TEMPORAL = ".tmp";

}  // namespace

std::string nom_temporal(const std::string& nom, std::uint32_t pid, std::uint64_t testimoni) {
    static const char* const xifres = "0123456789abcdef";
    // Digits are filled from the right and padded with zeros: "a.json" with pid 42 and value 0x1f
    // gives "a.json.vardel-42-000000000000001f.tmp".
    std::string hex(16, '0');
    for (int i = 15; i >= 0; --i, testimoni >>= 4) hex[static_cast<std::size_t>(i)] = xifres[testimoni & 0xf];
    return nom + MARCA_TEMPORAL + std::to_string(pid) + "-" + hex + FINAL_TEMPORAL;
}

std::uint32_t pid_de_temporal(const std::string& candidat, const std::string& nom) {
    // The last mark is the one a write appended, so a file whose own name contains the mark is
    // still split correctly. A mark at position 0 leaves no file name and is rejected.
    const std::size_t marca = candidat.rfind(MARCA_TEMPORAL);
    if (marca == std::string::npos || marca == 0) return 0;
    if (!nom.empty() && candidat.compare(0, marca, nom) != 0) return 0;
    if (!nom.empty() && marca != nom.size()) return 0;
    const std::size_t inici = marca + MARCA_TEMPORAL.size();
    // The length test comes first: it keeps the subtractions below from wrapping and leaves at
    // least one character between mark and ending.
    if (candidat.size() <= inici + FINAL_TEMPORAL.size() ||
        candidat.compare(candidat.size() - FINAL_TEMPORAL.size(), FINAL_TEMPORAL.size(), FINAL_TEMPORAL) != 0)
        return 0;
    const std::string mig = candidat.substr(inici, candidat.size() - inici - FINAL_TEMPORAL.size());
    const std::size_t guio = mig.find('-');
    // Ten digits are enough for the largest 32-bit pid, 4294967295, and few enough that the 64-bit
    // sum below cannot overflow. The part after the hyphen must have exactly the 16 digits that
    // nom_temporal writes.
    if (guio == std::string::npos || guio == 0 || guio > 10 || mig.size() - guio - 1 != 16) return 0;
    std::uint64_t pid = 0;
    for (std::size_t i = 0; i < guio; ++i) {
        if (mig[i] < '0' || mig[i] > '9') return 0;
        pid = pid * 10 + static_cast<std::uint64_t>(mig[i] - '0');
    }
    for (std::size_t i = guio + 1; i < mig.size(); ++i) {
        const char c = mig[i];
        // Capitals are refused because nom_temporal writes lowercase digits; a second hyphen fails
        // here too.
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return 0;
    }
    if (pid == 0 || pid > 0xffffffffull) return 0;
    return static_cast<std::uint32_t>(pid);
}

namespace {

std::mutex& mutex_vius() {
    static std::mutex m;
    return m;
}
// Names this process is writing now, to be touched only under mutex_vius. A multiset counts
// holders, so releasing one leaves another holder of the same name registered.
std::multiset<std::string>& vius() {
    static std::multiset<std::string> noms;
    return noms;
}

bool es_viu_propi(const std::string& nom) {
    const std::lock_guard g(mutex_vius());
    return vius().count(nom) > 0;
}

}  // namespace

TemporalViu::~TemporalViu() {
    posar(std::string());
}

void TemporalViu::posar(const std::string& nom) {
    const std::lock_guard g(mutex_vius());
    // Erasing by iterator removes a single entry; erasing by value would also drop other holders
    // of the name. The old name goes and the new one enters under one lock, so no reader sees the
    // state between.
    if (!nom_.empty()) vius().erase(vius().find(nom_));
    nom_ = nom;
    if (!nom_.empty()) vius().insert(nom_);
}

bool temporal_orfe(const std::string& nom, std::uint32_t pid, std::int64_t escrit_ms, std::int64_t ara_ms) {
    if (pid == 0) return false;
    // A dead process may have had this same pid, so the pid alone proves nothing and the registry
    // decides.
    if (pid == pid_propi()) return !es_viu_propi(nom);
    const ProcesViu p = ProcessosVius::actual().consultar(pid);
    if (!p.existeix) return true;
    // The pid's present owner started too late to be the writer, unless the clock moved: a file 9
    // minutes old (540000 ms) stays, one of 10 minutes (600000 ms) goes.
    if (!pot_haver_escrit(p, escrit_ms)) return ara_ms - escrit_ms >= DURADA_MAXIMA_ESCRIPTURA_MS;
    // A writer that may have written it keeps it, however far the clock has gone since; the
    // age serves only where its start cannot be read.
    if (p.inici_ms) return false;
    // The limit is 86400000 ms. The cast keeps the comparison signed: a file stamped in the future
    // has a negative age, which as unsigned would look enormous and make it an orphan.
    return ara_ms - escrit_ms > static_cast<std::int64_t>(ANTIGUITAT_TEMPORAL_ORFE) * 1000;
}

void PassosCarpetaDades::abans_de(PasCarpeta, const std::string&) const {}

std::uint32_t pid_de_bloqueig(const std::string& contingut) {
    std::uint64_t pid = 0;
    std::size_t i = 0;
    // Stopping at eleven digits keeps the sum far from overflow. A longer number then stops on a
    // digit instead of the newline and is refused, as is a number with no newline after it.
    for (; i < contingut.size() && i < 11 && contingut[i] >= '0' && contingut[i] <= '9'; ++i)
        pid = pid * 10 + static_cast<std::uint64_t>(contingut[i] - '0');
    if (i == 0 || i >= contingut.size() || contingut[i] != '\n' || pid > 0xffffffffull) return 0;
    return static_cast<std::uint32_t>(pid);
}

std::string contingut_bloqueig(std::uint32_t pid, std::optional<std::int64_t> inici_ms) {
    // Pid 42 started at 1700000000000 gives "42\n1700000000000\n"; an unknown start leaves the
    // second line empty, which titular_de_bloqueig_viu takes as not told.
    return std::to_string(pid) + "\n" + (inici_ms ? std::to_string(*inici_ms) : std::string()) + "\n";
}

bool titular_de_bloqueig_viu(const std::string& contingut) {
    const std::uint32_t pid = pid_de_bloqueig(contingut);
    if (pid == 0) return false;
    const ProcesViu p = ProcessosVius::actual().consultar(pid);
    if (!p.existeix) return false;
    // The newline is certain to be found, since pid_de_bloqueig gives 0 without one.
    const std::size_t inici = contingut.find('\n') + 1;
    const std::size_t fi = contingut.find('\n', inici);
    // A start that is missing on either side or unreadable leaves the holder counted as alive, so
    // doubt does not release a lock. Eighteen digits are sure to fit in the signed 64-bit sum.
    if (!p.inici_ms || fi == std::string::npos || fi == inici || fi - inici > 18) return true;
    std::int64_t escrit = 0;
    for (std::size_t i = inici; i < fi; ++i) {
        // Another lock format may have text on its second line; that says nothing of the start, so
        // the running pid is believed.
        if (contingut[i] < '0' || contingut[i] > '9') return true;
        escrit = escrit * 10 + (contingut[i] - '0');
    }
    // The match is exact: a start one millisecond off counts as another process that was given the
    // pid.
    return escrit == *p.inici_ms;
}

bool resta_bloqueig_orfe(const std::string& nom, const std::string& contingut, std::int64_t escrit_ms,
                         std::int64_t ara_ms) {
    const std::uint32_t pid = pid_de_bloqueig(contingut);
    // An older version's lock has its pid from its first write; one without is no one's.
    if (pid == 0) return true;
    return temporal_orfe(nom, pid, escrit_ms, ara_ms);
}

namespace {

// A path's folder and its file name, split at its last separator.
std::pair<std::string, std::string> carpeta_i_nom(const std::string& ruta) {
#ifdef _WIN32
    const std::size_t barra = ruta.find_last_of("\\/");
#else
    const std::size_t barra = ruta.find_last_of('/');
#endif
    // A bare file name belongs to the current folder.
    if (barra == std::string::npos) return {".", ruta};
    // "/a/b" gives "/a" and "b"; "/b" gives an empty folder here, which the next step restores to
    // "/".
    std::string carpeta = ruta.substr(0, barra);
    // A root keeps its separator: "/" and "C:\\".
    if (carpeta.empty() || carpeta.back() == ':') carpeta = ruta.substr(0, barra + 1);
    return {carpeta, ruta.substr(barra + 1)};
}

std::string escriure(const std::string& desti, const std::string& dades, bool reemplacar, bool& existeix) {
    // Cleared before anything can fail, so an error opening the folder is not mistaken for a name
    // already taken.
    existeix = false;
    const auto [ruta_carpeta, nom] = carpeta_i_nom(desti);
    CarpetaDades carpeta;
    std::optional<ErrorCarpeta> error = carpeta.obrir(ruta_carpeta);
    // Runs only with the folder open; the handle lives in this call's local object and ends with
    // it.
    if (!error) error = carpeta.escriure(nom, dades, reemplacar, existeix);
    return error ? error->text : std::string();
}

}  // namespace

std::string escriure_fitxer_atomic(const std::string& desti, const std::string& dades) {
    bool existeix = false;
    return escriure(desti, dades, true, existeix);
}

std::string escriure_fitxer_nou(const std::string& desti, const std::string& dades, bool& existeix) {
    return escriure(desti, dades, false, existeix);
}

std::int64_t RellotgeFitxers::ara_ms() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::uint64_t testimoni_temporal() {
    // Drawn once per process, on first use; the language makes this initialisation safe between
    // threads.
    static const std::uint64_t llavor = [] {
        std::random_device atzar;
        std::uint64_t v = (static_cast<std::uint64_t>(atzar()) << 32) ^ atzar();
        // Some random_device implementations are not random at all: the clock and pid differ.
        v ^= static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        // Shifted up so that the pid does not overlay the clock's fastest-changing low bits.
        v ^= static_cast<std::uint64_t>(pid_propi()) << 40;
        return v;
    }();
    // Relaxed order is enough, as atomicity alone gives each call its own count. The odd
    // multiplier below keeps distinct counts distinct modulo 2^64, even when the product wraps.
    static std::atomic<std::uint64_t> comptador{0};
    // splitmix64's mix is a bijection: distinct counts give distinct values.
    std::uint64_t z = llavor + comptador.fetch_add(1, std::memory_order_relaxed) * 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

std::string text_bloqueig_substituit(const std::string& bloqueig) {
    return bloqueig +
           " ja no és el fitxer de bloqueig que aquest Vardel tenia: un altre programa l'ha substituït o "
           "tret mentre es desava, i un altre Vardel podria estar desant el mateix fitxer alhora. No s'hi ha "
           "desat res, perquè no en perdés cap canvi; torna-ho a provar.";
}

std::string text_carpeta_canviada(const std::string& carpeta, const std::string& on_es) {
    return "La carpeta " + carpeta +
           " ha canviat mentre Vardel hi desava: s'ha mogut, esborrat o canviat per una altra, i la seva "
           "ruta ja no porta a la carpeta que Vardel tenia oberta" +
           (on_es.empty() ? std::string() : ", que ara és a " + on_es) +
           ". No s'hi ha desat res: torna a posar la carpeta al seu lloc i torna-ho a provar.";
}

std::string text_desat_fora_de_la_ruta(const std::string& carpeta, const std::string& nom,
                                       const std::string& on_es) {
    // Unlike text_carpeta_canviada, this tells of data that was written, so it names where the
    // file is rather than asking for another try.
    return nom + " s'ha desat a la carpeta que Vardel tenia oberta" +
           (on_es.empty() ? std::string() : ", que ara és a " + on_es) + ", però " + carpeta +
           " ha deixat de portar-hi mentre es desava. Torna a posar aquella carpeta a " + carpeta +
           " perquè Vardel en trobi els canvis.";
}

std::string text_moviment_fallit(const std::string& error, const std::string& on_es) {
    // Trailing dots and spaces go because a full stop is added after the text: "Denegat. " becomes
    // "Denegat" and not "Denegat. .".
    std::string e = error;
    while (!e.empty() && (e.back() == '.' || e.back() == ' ')) e.pop_back();
    return "No s'ha pogut moure el fitxer: " + e + ". Continua a " + on_es + ".";
}

std::string text_sense_proteccio(const std::string& error, const std::string& on_es) {
    return text_moviment_fallit(
        "no s'ha pogut fer que només els administradors el puguin canviar a la carpeta "
        "de destinació (" +
            error + ")",
        on_es);
}

void MovimentFitxers::abans_de_moure(const std::string&, const std::string&) const {}
void MovimentFitxers::en_copiar(EtapaCopia, std::uint64_t) const {}

std::string text_carpeta_desviada(const std::string& motiu, const std::string& on_es) {
    // The reason is joined as a sentence of its own, so motiu must bring its final full stop,
    // unlike the error given to text_moviment_fallit.
    return motiu + " El fitxer no s'ha mogut i continua a " + on_es + ".";
}

std::string motiu_carpeta_desviada(const std::string& carpeta, const std::string& ruta) {
    // The precise reason needs both a base for the folder and a link found between that base and
    // ruta; when either is missing, the general text below is used.
    if (const auto cami = cami_des_de_base(carpeta)) {
        if (auto motiu = motiu_cami_amb_enllac(cami->base, ruta)) return *motiu;
    }
    return "La carpeta " + carpeta +
           " no és la carpeta que diu la seva ruta: el camí passa per un enllaç o una unió que porta a un "
           "altre lloc, o ha canviat mentre Vardel hi movia el fitxer. Vardel no hi mou res, perquè "
           "qualsevol programa del teu usuari pot fer-la apuntar a una carpeta que només poden tocar "
           "els administradors.";
}

std::string motiu_enllac_retingut(const std::string& carpeta, const std::string& text) {
    if (const auto cami = cami_des_de_base(carpeta)) {
        // The walk goes to the folder itself, not to a point where an opening stopped, and without
        // a link to name the caller's own text is returned unchanged.
        if (auto motiu = motiu_cami_amb_enllac(cami->base, carpeta)) return *motiu;
    }
    return text;
}

std::string text_copia_desviada(const std::string& carpeta, const std::string& origen) {
    return "El fitxer s'ha copiat a una carpeta que ja no és " + carpeta +
           " i no s'ha pogut desfer la còpia: continua a " + origen + ".";
}

std::string text_desviat_sense_tornar(const std::string& motiu, const std::string& origen) {
    // As in text_carpeta_desviada, motiu must be a complete sentence; here the file stayed at the
    // destination, so origen is named as the place it could not return to.
    return motiu + " El fitxer hi ha arribat i no s'ha pogut tornar a " + origen + ".";
}

std::string text_fitxer_a_dos_llocs(const std::string& origen, const std::string& desti) {
    // Both paths are given because two whole copies remain and the user has to choose which to
    // keep.
    return "El fitxer s'ha copiat, però no s'ha pogut treure l'original ni desfer la còpia: ara és a dos "
           "llocs, a " +
           origen + " i a " + desti + ".";
}

}  // namespace vardel::plataforma
