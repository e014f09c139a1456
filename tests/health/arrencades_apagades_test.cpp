#include <gtest/gtest.h>

#include <QTimeZone>

#include "comu/lectura_esdeveniments.h"
#include "health/arrencades_apagades.h"
#include "plataforma/entorn.h"
#include "plataforma/processos.h"
#include "plataforma/sistema_info.h"
#include "suport/falsos.h"

namespace vardel {
namespace {

using proves::acabat;
using proves::EntornFals;
using proves::fixture;
using proves::ProcessosFals;

class InfoArrencada : public plataforma::SistemaInfo {
public:
    std::optional<double> segons;
    plataforma::LecturaSistema<double> hora_arrencada() const override {
        plataforma::LecturaSistema<double> r;
        r.valor = segons;
        if (!segons) r.error = "sense dada";
        return r;
    }
};

struct Lector {
    EntornFals entorn;
    ProcessosFals processos;
    InfoArrencada info;
    plataforma::Substitucio<plataforma::Entorn> s1{entorn};
    plataforma::Substitucio<plataforma::Processos> s2{processos};
    plataforma::Substitucio<plataforma::SistemaInfo> s3{info};
    explicit Lector(std::string resposta) {
        processos.respondre = [r = std::move(resposta)](const plataforma::PeticioProces&) {
            return acabat(0, r);
        };
    }
    std::string dies() const {
        for (const auto& [k, v] : processos.peticions.at(0).entorn_extra) {
            if (k == "VARDEL_DIES") return v;
        }
        return {};
    }
};

TEST(ArrencadesApagades, CriteriITextos) {
    struct Cas {
        int id;
        const char* criteri;
        const char* text;
    };
    const Cas casos[] = {
        {41, "VIGILAR", "Apagada o reinici inesperat"},
        {6008, "VIGILAR", "L'apagada anterior va ser inesperada"},
        {6005, "INFORMATIU", "Windows ha iniciat el registre d'esdeveniments"},
        {6006, "INFORMATIU", "Windows ha tancat el registre d'esdeveniments"},
        {1074, "INFORMATIU", "Apagada o reinici planificat"},
        {109, "INFORMATIU", "Esdeveniment 109"},
    };
    for (const Cas& c : casos) {
        EXPECT_EQ(_criteri_boot_event_vardel(c.id), QString::fromUtf8(c.criteri));
        EXPECT_EQ(text_boot_event(c.id), QString::fromUtf8(c.text));
    }
    const QDateTime ara(QDate(2026, 10, 3), QTime(20, 0, 0));
    EXPECT_EQ(detall_arrencada_actual(ara.addSecs(-(2 * 86400 + 5 * 3600 + 59 * 60)), ara),
              QStringLiteral("fa 2 d 5 h"));
    EXPECT_EQ(detall_arrencada_actual(ara.addSecs(60), ara), QStringLiteral("fa 0 d 0 h"));
    EXPECT_EQ(detall_arrencada_actual(QDateTime(), ara), QStringLiteral("sessió actual"));
    EXPECT_EQ(detall_arrencada_actual(std::nullopt, ara), QStringLiteral("no disponible"));
}

TEST(ArrencadesApagades, LectorDesDeFixture) {
    Lector l(fixture(QStringLiteral("health/arrencades_en.json")));
    l.info.segons = 1790000000.0;
    const auto r = llegir_arrencades_apagades_windows(1000);
    EXPECT_EQ(l.dies(), "365");
    EXPECT_TRUE(r.errors.isEmpty());
    ASSERT_TRUE(r.boot_time);
    EXPECT_EQ(r.boot_time->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(r.boot_time->toMSecsSinceEpoch(), 1790000000000LL);
    ASSERT_EQ(r.events.size(), 5u);
    // Newest first; the event whose time does not read comes last with its raw text.
    EXPECT_EQ(r.events[0].id, 6005);
    EXPECT_EQ(r.events[1].id, 41);
    EXPECT_EQ(r.events[1].criterion, QStringLiteral("VIGILAR"));
    EXPECT_EQ(r.events[2].id, 6006);
    EXPECT_EQ(r.events[3].id, 1074);
    EXPECT_EQ(r.events[4].id, 6008);
    EXPECT_FALSE(r.events[4].time);
    EXPECT_EQ(text_data_arrencada(r.events[4]), QStringLiteral("sense data"));
    EXPECT_EQ(text_data_arrencada(r.events[1]),
              QDateTime(QDate(2020, 6, 15), QTime(15, 0, 7), QTimeZone::utc())
                  .toLocalTime()
                  .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    int inesperades = 0;
    for (const auto& e : r.events) inesperades += es_apagada_inesperada(e.id) ? 1 : 0;
    EXPECT_EQ(inesperades, 2);
}

TEST(ArrencadesApagades, UnSolBuitIFallades) {
    {
        Lector l(fixture(QStringLiteral("health/arrencades_un_sol.json")));
        const auto r = llegir_arrencades_apagades_windows(0);
        EXPECT_EQ(l.dies(), "1");
        ASSERT_EQ(r.events.size(), 1u);
        EXPECT_EQ(r.events[0].level, QStringLiteral("Crítico"));
        EXPECT_FALSE(r.boot_time);  // no facility value: no boot time, and no error for it
        EXPECT_TRUE(r.errors.isEmpty());
    }
    {
        Lector l(fixture(QStringLiteral("health/errors_cap_esdeveniment_es.json")));
        const auto r = llegir_arrencades_apagades_windows();
        EXPECT_TRUE(r.errors.isEmpty());
        EXPECT_TRUE(r.events.empty());
    }
    {
        // A failure inside the script is an error, never an empty clean period.
        Lector l(fixture(QStringLiteral("health/errors_acces_denegat_es.json")));
        const auto r = llegir_arrencades_apagades_windows();
        EXPECT_EQ(r.errors, QStringList{QStringLiteral("Intento de realizar una operación no autorizada.")});
    }
    {
        Lector l(fixture(QStringLiteral("health/arrencades_forma_estranya.json")));
        const auto r = llegir_arrencades_apagades_windows();
        EXPECT_EQ(r.errors,
                  QStringList{QStringLiteral("Windows ha retornat un format d'arrencades inesperat.")});
    }
    for (const char* sense_sobre : {"", "null", "[]", "7", R"([{"Id":41}])"}) {
        // The script always prints its envelope: without it the query never ran, and no period
        // is said to be without events.
        Lector l(sense_sobre);
        const auto r = llegir_arrencades_apagades_windows();
        EXPECT_EQ(r.errors, QStringList{TEXT_SENSE_SOBRE_ESDEVENIMENTS}) << sense_sobre;
        EXPECT_TRUE(r.events.empty());
    }
    {
        Lector l("");
        l.info.segons = 1790000000.0;
        l.entorn.windows = false;
        const auto r = llegir_arrencades_apagades_windows();
        EXPECT_EQ(r.errors, QStringList{QStringLiteral("Aquesta funció només està disponible a Windows.")});
        EXPECT_TRUE(r.boot_time);  // taken first, on every platform
        EXPECT_TRUE(l.processos.peticions.empty());
    }
}

}  // namespace
}  // namespace vardel
