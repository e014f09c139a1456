// One duplicate decision as the user makes it: the advanced files window (offscreen) over a
// small tree of duplicate groups, beside a decisions store of 200,000 decisions, a copy chosen
// and its button pressed, until the window says it is saved. Prints, per decision, the time from
// the press to "Guardat" and the longest time the window's thread was blocked meanwhile (the
// widest gap between the ticks of a 1 ms timer), the same for the store's read as the window
// opens, and the process's peak memory.
//
//   [VARDEL_BENCH_DECISIONS=200000] vardel_bench_decisio_finestra [decisions to make, 10]
//
// Last figures (RelWithDebInfo, 200,000 decisions in 66.4 MB, the machine shared with other
// builds at a load of 13 to 16 on 16 processors; the two builds run one after the other),
// medians of 10 decisions made one right after another:
//   before (the whole store parsed by the library, the map copied into the window on its thread)
//     one decision 2.37 s, longest block 396 ms (worst 500 ms); opening 1.47 s, longest block
//     71 ms; peak 572 MB
//   after (the layout the program writes read and written straight, the map moved into the
//   window and the one it replaces freed on a worker)
//     one decision 0.82 s, longest block 2.0 ms (worst 2.7 ms); opening 0.34 s, longest block
//     1.7 ms; peak 715 MB (glibc gives each worker an arena of its own: with MALLOC_ARENA_MAX=1,
//     473 MB before and 494 MB after)
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "eines_bench.h"
#include "space/decisions_duplicats.h"
#include "space/fitxers_avancats_finestra.h"

namespace {

using namespace Qt::StringLiterals;

int decisions_al_magatzem() {
    const char* e = std::getenv("VARDEL_BENCH_DECISIONS");
    const int n = e != nullptr ? std::atoi(e) : 0;
    return n > 0 ? n : 200000;
}

QString hash_de(int i) {
    return u"%1"_s.arg(static_cast<qulonglong>(i) * 0x9e3779b97f4a7c15ull, 16, 16, QLatin1Char('0'))
        .repeated(4);
}

// The widest gap between two ticks of a 1 ms timer on this thread while `fet` is false: how long
// the thread was kept from its events at once.
struct Bloqueig {
    double ms_total = 0;
    double ms_bloqueig = 0;
};
Bloqueig mesurar(const std::function<bool()>& fet) {
    QElapsedTimer total, tic;
    total.start();
    tic.start();
    double pitjor = 0;
    QTimer t;
    t.setTimerType(Qt::PreciseTimer);
    t.setInterval(1);
    QObject::connect(&t, &QTimer::timeout, [&] {
        pitjor = std::max(pitjor, static_cast<double>(tic.nsecsElapsed()) / 1e6);
        tic.restart();
    });
    t.start();
    while (!fet()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        pitjor = std::max(pitjor, static_cast<double>(tic.nsecsElapsed()) / 1e6);
    }
    return {static_cast<double>(total.nsecsElapsed()) / 1e6, pitjor};
}

void fitxer(const QString& ruta, qint64 mida, const QByteArray& marca) {
    QDir().mkpath(QFileInfo(ruta).absolutePath());
    QFile f(ruta);
    if (!f.open(QIODevice::WriteOnly) || f.write(marca) != marca.size() || !f.resize(mida)) {
        std::fprintf(stderr, "no s'ha pogut escriure %s\n", qPrintable(ruta));
        std::exit(1);
    }
}

double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int vegades = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    QTemporaryDir dades, arbre;
    qputenv("LOCALAPPDATA", dades.path().toLocal8Bit());
    // Eight groups of two copies of a little over 1 MB (holes but for their first bytes).
    for (int i = 1; i <= 8; ++i) {
        const QByteArray marca = "grup " + QByteArray::number(i);
        fitxer(arbre.filePath(u"Documents/g%1/video.mp4"_s.arg(i)), (1 << 20) + i * 4096, marca);
        fitxer(arbre.filePath(u"Backup/g%1/video.mp4"_s.arg(i)), (1 << 20) + i * 4096, marca);
    }
    const int n = decisions_al_magatzem();
    {
        vardel::DecisionsDuplicats d;
        for (int i = 0; i < n; ++i)
            d.emplace_hint(
                d.end(), hash_de(i),
                vardel::DecisioDuplicat{i % 3 == 0 ? vardel::DECISIO_CONSERVAR : vardel::DECISIO_SOBRANT,
                                        hash_de(i + 1),
                                        u"C:\\Users\\propietari\\Documents\\Fotos\\%1\\Vacances a la "
                                        u"platja\\IMG_%2.jpg"_s.arg(2000 + i % 25)
                                            .arg(i, 5, 10, QLatin1Char('0')),
                                        u"2026-06-01T12:00:00+02:00"_s});
        if (const auto error = vardel::guardar_decisions_duplicats_vardel(d)) {
            std::fprintf(stderr, "no s'ha pogut preparar el magatzem: %s\n", qPrintable(*error));
            return 1;
        }
    }
    std::printf("%d decisions, %.1f MB\n", n,
                static_cast<double>(QFileInfo(vardel::_fitxer_decisions_duplicats_vardel()).size()) / 1e6);

    auto* finestra = new vardel::FinestraFitxersAvancats(nullptr);
    const Bloqueig obertura = mesurar([&] { return !finestra->llegint_decisions(); });
    std::printf("obertura: lectura %.0f ms, bloqueig més llarg %.1f ms\n", obertura.ms_total,
                obertura.ms_bloqueig);
    finestra->var_arrel->setText(arbre.path());
    finestra->var_llindar->setCurrentText(u"1 MB"_s);
    finestra->iniciar();
    mesurar([&] { return !finestra->ocupat() && !finestra->llegint_decisions(); });
    if (finestra->arbre_duplicats->topLevelItemCount() == 0) {
        std::fprintf(stderr, "l'anàlisi no ha trobat cap grup\n");
        return 1;
    }

    std::vector<double> temps, bloqueigs;
    for (int i = 0; i < vegades; ++i) {
        QTreeWidgetItem* copia = finestra->arbre_duplicats->topLevelItem(i % 8)->child(i / 8 % 2);
        finestra->pestanyes->setCurrentWidget(finestra->arbre_duplicats);
        finestra->arbre_duplicats->clearSelection();
        copia->setSelected(true);
        finestra->decidir(i % 2 ? vardel::DECISIO_SOBRANT : vardel::DECISIO_CONSERVAR);
        const Bloqueig b = mesurar([&] { return !finestra->desant(); });
        temps.push_back(b.ms_total);
        bloqueigs.push_back(b.ms_bloqueig);
        std::printf("decisió %d: %.0f ms, bloqueig més llarg %.1f ms\n", i + 1, b.ms_total, b.ms_bloqueig);
    }
    std::printf("mediana: una decisió %.0f ms, bloqueig més llarg %.1f ms (el pitjor %.1f ms)\n",
                mediana(temps), mediana(bloqueigs), *std::max_element(bloqueigs.begin(), bloqueigs.end()));
    std::printf("memòria de pic: %.0f MB\n", static_cast<double>(vardel::bench::kib_estat("VmHWM")) / 1024);
    delete finestra;
    return 0;
}
