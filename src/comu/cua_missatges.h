#pragma once

#include <QString>
#include <any>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The hand-off from a worker thread to its window. The window and its worker share the queue,
// so a worker that ends after its window closed posts into a queue nobody reads.
namespace vardel {

struct MissatgeCua {
    QString tipus;  // "status", "done", "error", or a window's own kind
    std::any dades;

    // The payload as a text; empty when it is none or not a text.
    QString text() const;
};

// Any thread may post; the window's thread takes.
class CuaMissatges {
public:
    // While `reenviar` is set, every message goes to it instead of the queue (a worker
    // handing an engine's messages on as typed progress). Any thread; clear it before
    // whatever it refers to goes.
    void reenviar_a(std::function<void(MissatgeCua)> reenviar);
    void posar(MissatgeCua missatge);
    void posar(const QString& tipus, std::any dades = {});
    std::vector<MissatgeCua> treure_tots();
    bool buida() const;

private:
    mutable std::mutex mutex_;
    std::deque<MissatgeCua> missatges_;
    std::function<void(MissatgeCua)> reenviar_;
};

// Starts a detached thread named `nom` ("Vardel<Mòdul>"; empty leaves it unnamed) that runs
// `cos`, counted by treballadors_vius (comu/treball.h). The body must catch its own failures
// and post them; anything that still escapes is swallowed here so it never ends the process.
// Threads never delay the program's exit. A window hands results over with iniciar_treball;
// this is for bodies that already speak through a queue.
void iniciar_fil_treball(const QString& nom, std::function<void()> cos);

}  // namespace vardel
