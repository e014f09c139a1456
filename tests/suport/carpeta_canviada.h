#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "plataforma/fitxers.h"
#include "plataforma/substitucio.h"
#include "suport/falsos.h"

// The program's data folder changed under a store while it saves, as another program or the
// user can change it: moved away, replaced by an older copy of itself, or the user's link to it
// turned to that older copy and back. A store passes when every save it acknowledged is found
// in the folder the user's path leads to once the folder is put back, and a save that could not
// be is refused with its reason; a later turn that finds the folder missing or another one in
// its place says where the data is and makes no empty folder.
namespace vardel::proves {

// One store under test: `desar(i)` saves key i in a read-change-save of its own (the failure's
// text, or no value); `claus(dades)` reads which keys the store holds in the data folder
// `dades` (whatever its path leads to), without the program.
struct MagatzemProvat {
    std::function<std::optional<QString>(int)> desar;
    std::function<std::set<int>(const QString& dades)> claus;
};

enum class CanviCarpeta { Moguda, CopiaAntiga, EnllacGirat };

inline const char* nom_canvi(CanviCarpeta c) {
    switch (c) {
        case CanviCarpeta::Moguda:
            return "moguda";
        case CanviCarpeta::CopiaAntiga:
            return "copia antiga";
        case CanviCarpeta::EnllacGirat:
            return "enllac girat";
    }
    return "";
}

// A folder copied whole, as a backup tool or the user copies it.
inline bool copiar_carpeta(const QString& de, const QString& a) {
    if (!QDir().mkpath(a)) return false;
    for (const QFileInfo& f :
         QDir(de).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString desti = QDir(a).filePath(f.fileName());
        if (f.isDir() ? !copiar_carpeta(f.filePath(), desti) : !QFile::copy(f.filePath(), desti))
            return false;
    }
    return true;
}

#ifndef _WIN32
// `enllac` made to lead to `desti` in one step, as a program turns a link.
inline bool girar_enllac(const QString& enllac, const QString& desti) {
    const QString nou = enllac + QStringLiteral(".nou");
    QFile::remove(nou);
    return QFile::link(desti, nou) &&
           std::rename(QFile::encodeName(nou).constData(), QFile::encodeName(enllac).constData()) == 0;
}
#endif

// The change made once at the step `pas` of the store's next turn in the data folder.
class PasCanviat : public plataforma::PassosCarpetaDades {
public:
    PasCanviat(CanviCarpeta canvi, plataforma::PasCarpeta pas, QString arrel)
        : canvi_(canvi), pas_(pas), arrel_(std::move(arrel)) {}
    void abans_de(plataforma::PasCarpeta pas, const std::string& carpeta) const override {
        if (!QString::fromStdString(carpeta).startsWith(dades())) return;
        if (fet_ && canvi_ == CanviCarpeta::EnllacGirat && !tornat_) {
#ifndef _WIN32
            // Back before the write: only the read between could have seen the other folder.
            tornat_ = girar_enllac(dades(), real());
#endif
            return;
        }
        if (fet_ || pas != pas_) return;
        fer();
    }
    // The change, now.
    void fer() const {
        fet_ = true;
        switch (canvi_) {
            case CanviCarpeta::Moguda:
                fet_ = QFile::rename(dades(), moguda());
                break;
            case CanviCarpeta::CopiaAntiga:
                fet_ = QFile::rename(dades(), moguda()) && QFile::rename(antiga(), dades());
                break;
            case CanviCarpeta::EnllacGirat:
#ifndef _WIN32
                fet_ = girar_enllac(dades(), antiga());
#endif
                break;
        }
    }
    bool fet() const {
        return fet_;
    }
    QString dades() const {
        return arrel_ + QStringLiteral("/LurviaVardel");
    }
    QString moguda() const {
        return arrel_ + QStringLiteral("/LurviaVardel moguda");
    }
    QString antiga() const {
        return arrel_ + QStringLiteral("/antiga");
    }
    QString real() const {
        return arrel_ + QStringLiteral("/real");
    }

private:
    CanviCarpeta canvi_;
    plataforma::PasCarpeta pas_;
    QString arrel_;
    mutable bool fet_ = false;
    mutable bool tornat_ = false;
};

// Every change at every step of a turn, each in a data folder of its own below `arrel`
// (LOCALAPPDATA is set to it meanwhile).
inline void provar_carpeta_canviada(const QString& arrel, const MagatzemProvat& m) {
    using plataforma::PasCarpeta;
    int n = 0;
    for (const CanviCarpeta canvi :
         {CanviCarpeta::Moguda, CanviCarpeta::CopiaAntiga, CanviCarpeta::EnllacGirat}) {
#ifdef _WIN32
        if (canvi == CanviCarpeta::EnllacGirat) continue;
#endif
        for (const PasCarpeta pas : {PasCarpeta::Bloqueig, PasCarpeta::Temporal, PasCarpeta::Escriptura,
                                     PasCarpeta::Reemplacament}) {
            SCOPED_TRACE(std::string(nom_canvi(canvi)) + " al pas " + std::to_string(static_cast<int>(pas)));
            const QString base = arrel + QStringLiteral("/cas%1").arg(++n);
            ASSERT_TRUE(QDir().mkpath(base));
            EntornFals entorn;
            entorn.windows = false;
            entorn.variables["LOCALAPPDATA"] = QDir::toNativeSeparators(base).toStdString();
            entorn.executable = (base + QStringLiteral("/programa/lurvia_vardel")).toStdString();
            const plataforma::Substitucio<plataforma::Entorn> se(entorn);
            PasCanviat canviat(canvi, pas, base);
            if (canvi == CanviCarpeta::EnllacGirat) {
                ASSERT_TRUE(QDir().mkpath(canviat.real()));
                ASSERT_TRUE(QFile::link(canviat.real(), canviat.dades()));
            }
            std::set<int> desades;
            ASSERT_EQ(m.desar(0), std::nullopt);
            desades.insert(0);
            // The older copy holds only the first save.
            ASSERT_TRUE(copiar_carpeta(canviat.dades(), canviat.antiga()));
            ASSERT_EQ(m.desar(1), std::nullopt);
            desades.insert(1);
            std::optional<QString> segona;
            {
                const plataforma::Substitucio<plataforma::PassosCarpetaDades> sp(canviat);
                segona = m.desar(2);
            }
            const bool durant_el_torn = canviat.fet();
#ifdef _WIN32
            if (!durant_el_torn) {
                // Windows keeps the folder of a turn from moving (it is open without sharing its
                // deletion), and so does Wine: the save went on whole, and the folder is changed
                // after it. Where it moved, the checks before the rename had to hold.
                ASSERT_EQ(segona, std::nullopt) << segona->toStdString();
                EXPECT_TRUE(m.claus(canviat.dades()).count(2) == 1);
                canviat.fer();
            }
#endif
            ASSERT_TRUE(canviat.fet());
#ifndef _WIN32
            // The user turns the link back if nothing did before.
            if (canvi == CanviCarpeta::EnllacGirat) {
                ASSERT_TRUE(girar_enllac(canviat.dades(), canviat.real()));
            }
#endif
            if (!segona) {
                desades.insert(2);
                if (durant_el_torn) {
                    // Acknowledged: in the folder the user's path leads to right now.
                    const std::set<int> ara = m.claus(canviat.dades());
                    EXPECT_TRUE(ara.count(2) == 1) << "the acknowledged save is not where the user sees it";
                }
            } else {
                EXPECT_FALSE(segona->isEmpty());
            }
            if (canvi != CanviCarpeta::EnllacGirat) {
                // A later turn says where the data went; nothing is made or saved in its place.
                const std::optional<QString> tercera = m.desar(3);
                ASSERT_TRUE(tercera);
#ifndef _WIN32
                // (Wine names a moved folder by where it was opened.)
                EXPECT_TRUE(tercera->contains(QStringLiteral("LurviaVardel moguda"), Qt::CaseInsensitive))
                    << tercera->toStdString();
#endif
                if (canvi == CanviCarpeta::Moguda) {
                    EXPECT_FALSE(QFileInfo::exists(canviat.dades()));
                    ASSERT_TRUE(QFile::rename(canviat.moguda(), canviat.dades()));
                } else {
                    EXPECT_EQ(m.claus(canviat.dades()), std::set<int>{0});
                    ASSERT_TRUE(
                        QFile::rename(canviat.dades(), canviat.antiga() + QStringLiteral(" apartada")));
                    ASSERT_TRUE(QFile::rename(canviat.moguda(), canviat.dades()));
                }
            }
            // Put back as the refusal says, the store goes on with everything acknowledged.
            const std::optional<QString> quarta = m.desar(4);
            ASSERT_EQ(quarta, std::nullopt) << quarta.value_or(QString()).toStdString();
            desades.insert(4);
            const std::set<int> al_final = m.claus(canviat.dades());
            for (const int clau : desades) EXPECT_TRUE(al_final.count(clau) == 1) << "lost save " << clau;
        }
    }
}

#ifndef _WIN32
// The same as a race: while `saves` saves are made one after another, another thread keeps
// turning the user's link to the data folder between it and an older copy, or moving the folder
// away and back. Every save acknowledged is found in the folder once the link or the folder is
// back; the others were refused with a reason.
inline void provar_carpeta_canviada_en_cursa(const QString& arrel, const MagatzemProvat& m, int desaments) {
    for (const bool enllac : {true, false}) {
        SCOPED_TRACE(enllac ? "enllac girat" : "carpeta moguda");
        const QString base =
            arrel + (enllac ? QStringLiteral("/cursa_enllac") : QStringLiteral("/cursa_moguda"));
        ASSERT_TRUE(QDir().mkpath(base));
        EntornFals entorn;
        entorn.windows = false;
        entorn.variables["LOCALAPPDATA"] = base.toStdString();
        entorn.executable = (base + QStringLiteral("/programa/lurvia_vardel")).toStdString();
        const plataforma::Substitucio<plataforma::Entorn> se(entorn);
        const PasCanviat noms(CanviCarpeta::Moguda, plataforma::PasCarpeta::Bloqueig, base);
        if (enllac) {
            ASSERT_TRUE(QDir().mkpath(noms.real()));
            ASSERT_TRUE(QFile::link(noms.real(), noms.dades()));
        }
        ASSERT_EQ(m.desar(0), std::nullopt);
        ASSERT_TRUE(copiar_carpeta(noms.dades(), noms.antiga()));
        std::atomic<bool> prou{false};
        std::thread altre([&] {
            while (!prou) {
                if (enllac) {
                    girar_enllac(noms.dades(), noms.antiga());
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                    girar_enllac(noms.dades(), noms.real());
                } else if (QFile::rename(noms.dades(), noms.moguda())) {
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                    QFile::rename(noms.moguda(), noms.dades());
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        std::set<int> desades{0};
        int refusades = 0;
        QString primera_refusada;
        for (int i = 1; i <= desaments; ++i) {
            const std::optional<QString> r = m.desar(i);
            if (!r) {
                desades.insert(i);
            } else {
                EXPECT_FALSE(r->isEmpty());
                if (++refusades == 1) primera_refusada = *r;
            }
        }
        prou = true;
        altre.join();
        const std::set<int> al_final = m.claus(noms.dades());
        int perdudes = 0;
        for (const int clau : desades) perdudes += al_final.count(clau) == 1 ? 0 : 1;
        EXPECT_EQ(perdudes, 0) << "of " << desades.size() << " acknowledged, " << refusades << " refused";
        EXPECT_GT(desades.size(), 1u) << primera_refusada.toStdString();
    }
}
#endif

}  // namespace vardel::proves
