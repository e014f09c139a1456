/*
 * Holds the part of the hand-off that is not a template: two atomic counters and a map from each
 * poll timer to its poll function. Workers start through llancar, which refuses while a
 * SenseFilsNous exists and counts a worker as live until its body is released. The map has no
 * lock, so registrar, desregistrar and consultar_treballs_ara must stay on one thread.
 */
#include "comu/treball.h"

#include <QDebug>
#include <exception>
#include <map>
#include <system_error>
#include <vector>

#include "comu/text.h"
#include "plataforma/fils.h"

namespace vardel {

namespace {

std::atomic<int> vius{0};
std::atomic<int> sense_fils{0};

// GUI thread only.
std::map<QTimer*, std::function<void()>>& consultes() {
    // Allocated and never deleted, so a timer destroyed during program exit can still unregister
    // itself.
    static auto* m = new std::map<QTimer*, std::function<void()>>;
    return *m;
}

}  // namespace

QString text_excepcio_actual() {
    QString text;
    try {
        // Rethrows the exception in flight to learn its type; with none being handled this would
        // end the program through std::terminate.
        throw;
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what()).trimmed();
    } catch (...) {
    }
    return text.isEmpty() ? QStringLiteral("Error desconegut") : text;
}

int treballadors_vius() {
    return vius.load();
}

int treballs_pendents() {
    return static_cast<int>(consultes().size());
}

void consultar_treballs_ara() {
    std::vector<QTimer*> temporitzadors;
    // The keys are copied first because a poll function may erase or insert entries, which would
    // break a loop over the map itself.
    for (const auto& [t, f] : consultes()) temporitzadors.push_back(t);
    for (QTimer* t : temporitzadors) {
        // One tick may end or create others: only those still registered run.
        const auto it = consultes().find(t);
        if (it == consultes().end()) continue;
        // Run from a copy: the function may unregister its own timer, destroying the stored one in
        // mid-call.
        const std::function<void()> f = it->second;
        f();
    }
}

SenseFilsNous::SenseFilsNous() {
    sense_fils.fetch_add(1);
}

SenseFilsNous::~SenseFilsNous() {
    sense_fils.fetch_sub(1);
}

namespace detall_treball {

VidaTreballador::VidaTreballador() {
    vius.fetch_add(1);
}

VidaTreballador::~VidaTreballador() {
    vius.fetch_sub(1);
}

void llancar(const QString& nom, std::function<void()> cos) {
    if (sense_fils.load() > 0)
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    // Counted before the thread exists; if creating it throws, unwinding takes the count back.
    auto vida = std::make_shared<VidaTreballador>();
    plataforma::Fil fil([nom = u8(nom), cos = std::move(cos), vida]() mutable {
        if (!nom.empty()) plataforma::anomenar_fil_actual(nom);
        try {
            cos();
        } catch (...) {
        }
        // What the body held goes before the worker counts as ended.
        cos = nullptr;
        vida.reset();
    });
    vida.reset();
    fil.detach();
}

}  // namespace detall_treball

void deixar_anar_en_segon_pla(std::shared_ptr<const void> objecte) {
    if (!objecte) return;
    try {
        detall_treball::llancar(QString(), [objecte]() mutable { objecte.reset(); });
    } catch (...) {
    }
}

namespace detall_treball {

void registrar(QTimer* temporitzador, std::function<void()> consultar) {
    consultes()[temporitzador] = std::move(consultar);
}

void desregistrar(QTimer* temporitzador) {
    // Erasing an absent timer does nothing, which matters because both the end of a hand-off and
    // the timer's destruction call this.
    consultes().erase(temporitzador);
}

void avisar_callback_fallat() {
    qWarning().noquote() << QStringLiteral("Vardel: lliurament d'un treball: %1").arg(text_excepcio_actual());
}

}  // namespace detall_treball

}  // namespace vardel
