// The connections reader as a whole process, for timing beside ss: one reading of every TCP
// and UDP socket with its owner, then how many it gave and, with --pid, one line for each
// socket of that process ("TCP 41000 39211": protocol, local port, remote port or 0).
//   vardel_lector_connexions [--pid PID]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "netsec/connexions.h"

namespace {

int port_de(const QString& extrem) {
    const qsizetype dos_punts = extrem.lastIndexOf(u':');
    return dos_punts < 0 ? 0 : extrem.mid(dos_punts + 1).toInt();
}

}  // namespace

int main(int argc, char** argv) {
    long long pid = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--pid" && i + 1 < argc) {
            pid = std::atoll(argv[++i]);
        } else {
            std::fprintf(stderr, "ús: %s [--pid PID]\n", argv[0]);
            return 2;
        }
    }
    const vardel::LecturaConnexions l = vardel::llegir_connexions_vardel();
    if (!l.errors.isEmpty()) std::fprintf(stderr, "%s\n", l.errors.join(u" · ").toLocal8Bit().constData());
    std::printf("connexions %zu\n", l.connections.size());
    for (const vardel::ConnexioXarxa& c : l.connections) {
        if (c.pid != pid) continue;
        const bool remot = !c.remote.isEmpty() && c.remote != QStringLiteral("—");
        std::printf("%s %d %d\n", c.protocol.toLatin1().constData(), port_de(c.local), remot ? port_de(c.remote) : 0);
    }
    return l.errors.isEmpty() ? 0 : 1;
}
