// The hosts reader as a whole process, for timing beside awk: reads the file once and prints
// how many entries and names it holds.
//   vardel_lector_hosts FITXER
#include <QString>
#include <cstdio>
#include <cstdlib>

#include "netsec/hosts.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "ús: %s FITXER\n", argv[0]);
        return 2;
    }
    const auto [entrades, errors] = vardel::_parse_hosts_vardel(QString::fromLocal8Bit(argv[1]));
    if (!errors.isEmpty()) {
        std::fprintf(stderr, "%s\n", errors.join(u" · ").toLocal8Bit().constData());
        return 1;
    }
    // The names are joined by ", ", and no name holds a blank.
    long long noms = 0;
    for (const vardel::EntradaHosts& e : entrades) {
        const QStringView v(e.names);
        ++noms;
        for (qsizetype i = v.indexOf(u','); i >= 0 && i + 1 < v.size(); i = v.indexOf(u',', i + 1))
            if (v[i + 1] == u' ') ++noms;
    }
    std::printf("entrades %zu\nnoms %lld\n", entrades.size(), noms);
    // The entries go back with the process, as a tool's data does, not one by one.
    std::fflush(stdout);
    std::_Exit(0);
}
