#include <gtest/gtest.h>

#include <map>

#include "comu/reinici_pendent.h"
#include "plataforma/registre.h"
#include "suport/falsos.h"

using namespace vardel;
using namespace vardel::proves;
using plataforma::ArrelRegistre;
using plataforma::ErrorRegistre;

namespace {

const std::string CBS =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Component Based Servicing\\RebootPending";
const std::string WU =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\WindowsUpdate\\Auto Update\\RebootRequired";
const std::string SM = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";

// REG_MULTI_SZ bytes as Windows stores them: each string and a NUL, then one more NUL.
std::vector<std::uint8_t> multi_sz(const std::vector<std::u16string>& textos) {
    std::vector<std::uint8_t> dades;
    const auto afegir = [&](char16_t c) {
        dades.push_back(static_cast<std::uint8_t>(c & 0xFF));
        dades.push_back(static_cast<std::uint8_t>(c >> 8));
    };
    for (const auto& t : textos) {
        for (char16_t c : t) afegir(c);
        afegir(0);
    }
    afegir(0);
    return dades;
}

class RegistreFals : public plataforma::Registre {
public:
    std::map<std::string, std::optional<ErrorRegistre>> claus;  // present keys; an error when opening fails
    std::optional<plataforma::ValorRegistre> pendents;
    std::optional<ErrorRegistre> error_valor;
    bool session_manager = true;

    std::string no_disponible() const override { return {}; }
    plataforma::ResultatRegistre<bool> existeix_clau(ArrelRegistre arrel,
                                                     const std::string& ruta) const override {
        EXPECT_EQ(arrel, ArrelRegistre::LocalMachine);
        const auto it = claus.find(ruta);
        if (it == claus.end()) return {false, std::nullopt};
        if (it->second) return {std::nullopt, it->second};
        return {true, std::nullopt};
    }
    plataforma::ResultatRegistre<plataforma::ValorRegistre> llegir_valor(
        ArrelRegistre, const std::string& ruta, const std::string& nom) const override {
        EXPECT_EQ(ruta, SM);
        EXPECT_EQ(nom, "PendingFileRenameOperations");
        if (!session_manager)
            return {std::nullopt, ErrorRegistre{2, "El sistema no troba el fitxer (codi 2)", true}};
        if (error_valor) return {std::nullopt, error_valor};
        if (!pendents)
            return {std::nullopt, ErrorRegistre{2, "El sistema no troba el fitxer (codi 2)", false}};
        return {pendents, std::nullopt};
    }
};

struct ReiniciPendent : ::testing::Test {
    EntornFals entorn;
    RegistreFals registre;
    plataforma::Substitucio<plataforma::Entorn> s1{entorn};
    plataforma::Substitucio<plataforma::Registre> s2{registre};
};

ErrorRegistre denegat() {
    return ErrorRegistre{5, "Accés denegat (codi 5)", true};
}

}  // namespace

TEST_F(ReiniciPendent, CapSenyalIRegistreSencer) {
    const auto r = llegir_reinici_pendent_windows();
    EXPECT_EQ(r.dades.pending, false);
    EXPECT_TRUE(r.dades.signals.isEmpty());
    EXPECT_TRUE(r.dades.read_complete);
    EXPECT_FALSE(r.error.has_value());

    registre.pendents = plataforma::interpretar_valor_registre(plataforma::REG_TIPUS_MULTI_SZ, multi_sz({}));
    EXPECT_EQ(llegir_reinici_pendent_windows().dades.pending, false);
}

TEST_F(ReiniciPendent, SenyalsIErrors) {
    registre.claus[WU] = std::nullopt;
    auto r = llegir_reinici_pendent_windows();
    EXPECT_EQ(r.dades.pending, true);
    EXPECT_EQ(r.dades.signals, QStringList{QStringLiteral("Windows Update: RebootRequired")});

    registre.claus.clear();
    registre.claus[CBS] = denegat();
    r = llegir_reinici_pendent_windows();
    EXPECT_FALSE(r.dades.pending.has_value());
    EXPECT_FALSE(r.dades.read_complete);
    ASSERT_EQ(r.dades.read_errors.size(), 1);
    EXPECT_TRUE(r.dades.read_errors[0].startsWith(QStringLiteral("Component Based Servicing: ")));
    EXPECT_EQ(r.error, r.dades.read_errors[0]);

    // A failed check beside a found signal: pending, but incomplete.
    registre.claus[WU] = std::nullopt;
    r = llegir_reinici_pendent_windows();
    EXPECT_EQ(r.dades.pending, true);
    EXPECT_FALSE(r.dades.read_complete);

    // A missing Session Manager key is an error, unlike a missing value; errors are joined.
    registre.claus.erase(WU);
    registre.session_manager = false;
    r = llegir_reinici_pendent_windows();
    EXPECT_FALSE(r.dades.pending.has_value());
    ASSERT_EQ(r.dades.read_errors.size(), 2);
    EXPECT_TRUE(r.dades.read_errors[1].startsWith(QStringLiteral("Session Manager: ")));
    EXPECT_EQ(r.error, r.dades.read_errors[0] + QStringLiteral(" · ") + r.dades.read_errors[1]);
}

TEST_F(ReiniciPendent, OperacionsMultiSzAmbCadenesBuides) {
    // Shaped on a Windows 11 value: "*1" and "!" prefixes, empty destinations kept.
    registre.pendents = plataforma::interpretar_valor_registre(
        plataforma::REG_TIPUS_MULTI_SZ,
        multi_sz({u"\\??\\C:\\Temp\\a.tmp", u"", u"\\??\\C:\\x\\new.dll", u"!\\??\\C:\\x\\old.dll",
                  u"*1\\??\\C:\\Windows\\System32\\gamingservicesproxy_e.dll.0", u""}));
    const auto r = llegir_reinici_pendent_windows();
    EXPECT_EQ(r.dades.pending, true);
    EXPECT_EQ(r.dades.signals, QStringList{QStringLiteral("Session Manager: PendingFileRenameOperations")});
    ASSERT_EQ(r.dades.pending_file_operations.size(), 3u);
    const auto& a = r.dades.pending_file_operations[0];
    EXPECT_EQ(a.operation, u"Eliminar en reiniciar");
    EXPECT_EQ(a.source, u"C:\\Temp\\a.tmp");
    EXPECT_EQ(a.destination, u"—");
    EXPECT_EQ(a.registry_value_type, 7);
    const auto& b = r.dades.pending_file_operations[1];
    EXPECT_EQ(b.operation, u"Moure / substituir en reiniciar");
    EXPECT_EQ(b.destination, u"C:\\x\\old.dll");
    EXPECT_EQ(b.destination_raw, u"!\\??\\C:\\x\\old.dll");
    EXPECT_TRUE(b.replace_existing);
    EXPECT_EQ(r.dades.pending_file_operations[2].source,
              u"C:\\Windows\\System32\\gamingservicesproxy_e.dll.0");
}

TEST_F(ReiniciPendent, NombreSenarDeCadenes) {
    registre.pendents = plataforma::interpretar_valor_registre(
        plataforma::REG_TIPUS_MULTI_SZ, multi_sz({u"\\??\\C:\\a", u"", u"\\??\\C:\\b"}));
    const auto ops = llegir_reinici_pendent_windows().dades.pending_file_operations;
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[1].source, u"C:\\b");
    EXPECT_TRUE(ops[1].destination_raw.isEmpty());
    EXPECT_EQ(ops[1].operation, u"Eliminar en reiniciar");
}

TEST_F(ReiniciPendent, ForaDeWindowsINoRegistre) {
    entorn.windows = false;
    auto r = llegir_reinici_pendent_windows();
    EXPECT_FALSE(r.dades.pending.has_value());
    EXPECT_EQ(r.error, u"Aquesta funció només està disponible a Windows.");
    EXPECT_EQ(r.dades.read_errors, QStringList{*r.error});
}

TEST(NetejarRutaPendent, Formes) {
    EntornFals entorn;
    entorn.variables["SystemRoot"] = "D:\\WIN";
    plataforma::Substitucio<plataforma::Entorn> s(entorn);
    const struct {
        const char16_t* entrada;
        const char16_t* esperat;
    } casos[] = {
        {u"", u""},
        {u"   ", u""},
        {u"\\??\\C:\\Temp\\a.tmp", u"C:\\Temp\\a.tmp"},
        {u"!!\\??\\C:\\x\\old.dll", u"C:\\x\\old.dll"},
        {u"*1\\??\\C:\\Windows\\x.sys", u"C:\\Windows\\x.sys"},
        {u"\\SystemRoot\\System32\\x.sys", u"D:\\WIN\\System32\\x.sys"},
        {u"\\systemroot\\x.sys", u"D:\\WIN\\x.sys"},
        {u"C:\\plain\\path.txt", u"C:\\plain\\path.txt"},
        {u"abcdef\\??\\C:\\x", u"abcdef\\??\\C:\\x"},  // the prefix too far in is left alone
    };
    for (const auto& c : casos) {
        EXPECT_EQ(_netejar_ruta_pending_file(QString::fromUtf16(c.entrada)), QString::fromUtf16(c.esperat))
            << QString::fromUtf16(c.entrada).toStdString();
    }
    entorn.variables.clear();
    EXPECT_EQ(_netejar_ruta_pending_file(QStringLiteral("\\SystemRoot\\x.sys")), u"C:\\Windows\\x.sys");
}

TEST(ClassificarParellPendent, OrigenBuit) {
    const OperacioPendent op = _classificar_pending_pair(QString(), QStringLiteral("\\??\\C:\\y"));
    EXPECT_EQ(op.operation, u"Operació no identificada");
    EXPECT_EQ(op.source, u"—");
    EXPECT_EQ(op.registry_value_type, 0);
    const OperacioPendent sense = _classificar_pending_pair(std::nullopt, std::nullopt);
    EXPECT_TRUE(sense.source_raw.isEmpty());
    EXPECT_TRUE(sense.destination_raw.isEmpty());
}
