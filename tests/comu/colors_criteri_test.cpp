#include "comu/colors_criteri.h"

#include <gtest/gtest.h>

namespace vardel {
namespace {

QStringList ids(const char* text) {
    return QString::fromUtf8(text).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// Values by identifier, laid out in the table's column order.
QStringList fila(const QStringList& columnes,
                 std::initializer_list<std::pair<const char*, const char*>> cel) {
    QStringList valors(columnes.size());
    for (const auto& [id, valor] : cel) {
        const auto i = columnes.indexOf(QString::fromUtf8(id));
        if (i >= 0) valors[i] = QString::fromUtf8(valor);
    }
    return valors;
}

constexpr const char* ERRORS = "criteri,id,resum,ultim,nivell,origen,vegades,registre";
constexpr const char* ARRENCADA = "criteri,tipus,origen,nom,ordre,usuari,ruta";
constexpr const char* DISPOSITIUS = "criteri,familia,nom,classe,estat,present,fabricant,problema";
constexpr const char* DISPOSITIUS_PROBLEMA = "criteri,familia,nom,problema";
constexpr const char* DISCOS = "criteri,nom,tipus,bus,mida,salut,operatiu,temperatura";
constexpr const char* DISCOS_OPERATIU = "criteri,nom,operatiu";
constexpr const char* SEGURETAT = "criteri,area,estat,detall";
constexpr const char* CONTROLADORS = "criteri,dispositiu,classe,fabricant,proveidor,versio,data,signat,inf";
constexpr const char* ACTIVACIO = "criteri,estat,producte,descripcio,clau,gracia";
constexpr const char* ALTRA = "criteri,nom,detall";

struct Cas {
    const char* nom;
    const char* columnes;
    std::initializer_list<std::pair<const char*, const char*>> cel;
    const char* esperat;
};

const Cas CASOS[] = {
    // Windows error groups: the screen rule decides alone.
    {"errors_nivell_critic_accent",
     ERRORS,
     {{"criteri", "BAIXA PRIORITAT"}, {"nivell", "Crític"}},
     "vardel_error"},
    {"errors_nivell_critical", ERRORS, {{"criteri", ""}, {"nivell", " critical "}}, "vardel_error"},
    {"errors_nivell_critico_castella",
     ERRORS,
     {{"criteri", "BAIXA PRIORITAT"}, {"nivell", "Crítico"}},
     "vardel_error"},
    {"errors_origen_whea",
     ERRORS,
     {{"criteri", "BAIXA PRIORITAT"}, {"origen", "Microsoft-Windows-WHEA-Logger"}},
     "vardel_error"},
    {"errors_origen_ntfs", ERRORS, {{"criteri", "MANTENIR"}, {"origen", "Ntfs"}}, "vardel_error"},
    {"errors_origen_disk", ERRORS, {{"origen", "disk"}}, "vardel_error"},
    {"errors_origen_storport", ERRORS, {{"origen", "storport"}}, "vardel_error"},
    {"errors_origen_stornvme", ERRORS, {{"origen", "stornvme"}}, "vardel_error"},
    {"errors_revisar_prefix", ERRORS, {{"criteri", "REVISARHO"}, {"nivell", "Error"}}, "vardel_watch"},
    {"errors_vigilar", ERRORS, {{"criteri", "vigilar"}}, "vardel_watch"},
    {"errors_baixa_prioritat", ERRORS, {{"criteri", "Baixa  prioritat"}}, "vardel_note"},
    {"errors_info_incompleta_sense_color", ERRORS, {{"criteri", "INFO INCOMPLETA"}}, ""},
    {"errors_error_sense_regles_generals", ERRORS, {{"criteri", "ERROR"}}, ""},
    // Startup entries.
    {"arrencada_revisar", ARRENCADA, {{"criteri", "REVISAR"}}, "vardel_watch"},
    {"arrencada_mantenir", ARRENCADA, {{"criteri", "MANTENIR"}}, ""},
    {"arrencada_opcional", ARRENCADA, {{"criteri", "Opcional"}}, "vardel_note"},
    {"arrencada_vigilar", ARRENCADA, {{"criteri", "VIGILAR"}}, "vardel_watch"},
    {"arrencada_error_sense_regles_generals", ARRENCADA, {{"criteri", "ERROR"}}, ""},
    // The five current-state screens.
    {"dispositius_revisar", DISPOSITIUS, {{"criteri", "REVISAR"}}, "vardel_error"},
    {"dispositius_problema_revisar", DISPOSITIUS_PROBLEMA, {{"criteri", "REVISAR"}}, "vardel_error"},
    {"altra_taula_revisar", ALTRA, {{"criteri", "REVISAR"}}, "vardel_watch"},
    {"dispositius_no_present", DISPOSITIUS, {{"criteri", "No present"}}, "vardel_note"},
    {"discos_revisar", DISCOS, {{"criteri", "REVISAR"}}, "vardel_error"},
    {"discos_operatiu_revisar_algo", DISCOS_OPERATIU, {{"criteri", "REVISARHO"}}, "vardel_error"},
    {"discos_vigilar", DISCOS, {{"criteri", "VIGILAR"}}, "vardel_watch"},
    {"seguretat_error_regles_generals", SEGURETAT, {{"criteri", "ERROR"}}, "vardel_error"},
    {"seguretat_be", SEGURETAT, {{"criteri", "BÉ"}}, ""},
    {"seguretat_info_incompleta", SEGURETAT, {{"criteri", "info incompleta"}}, "vardel_info"},
    {"seguretat_opcional_regles_generals", SEGURETAT, {{"criteri", "OPCIONAL"}}, "vardel_note"},
    {"controladors_revisar", CONTROLADORS, {{"criteri", "REVISAR SIGNATURA"}}, "vardel_error"},
    {"activacio_revisar", ACTIVACIO, {{"criteri", "REVISAR"}}, "vardel_error"},
    {"activacio_info_incompleta", ACTIVACIO, {{"criteri", "INFO INCOMPLETA"}}, "vardel_info"},
    // General rules, in order.
    {"general_error", ALTRA, {{"criteri", "Error"}}, "vardel_error"},
    {"general_critic_accent", ALTRA, {{"criteri", "CRÍTIC"}}, "vardel_error"},
    {"general_critical", ALTRA, {{"criteri", "critical"}}, "vardel_error"},
    {"general_revisar_carrega", ALTRA, {{"criteri", "REVISAR CÀRREGA"}}, "vardel_error"},
    {"general_revisar", ALTRA, {{"criteri", "REVISAR"}}, "vardel_watch"},
    {"general_revisar_dns", ALTRA, {{"criteri", "REVISAR DNS"}}, "vardel_watch"},
    {"general_revisarho_sense_blanc", ALTRA, {{"criteri", "REVISARHO"}}, ""},
    {"general_vigilar", ALTRA, {{"criteri", "VIGILAR"}}, "vardel_watch"},
    {"general_alt_ara", ALTRA, {{"criteri", "Alt ara"}}, "vardel_watch"},
    {"general_no_tocar", ALTRA, {{"criteri", "SISTEMA · NO TOCAR AUTOMÀTICAMENT"}}, "vardel_watch"},
    {"general_precaucio", ALTRA, {{"criteri", "PRECAUCIÓ"}}, "vardel_watch"},
    {"general_abans_de_tocar", ALTRA, {{"criteri", "LLEGIR ABANS DE TOCAR"}}, "vardel_watch"},
    {"general_info_incompleta", ALTRA, {{"criteri", "INFO INCOMPLETA"}}, "vardel_info"},
    {"general_mitja_ara_minuscules", ALTRA, {{"criteri", "mitjà ara"}}, "vardel_info"},
    {"general_be_amb_avis_blancs", ALTRA, {{"criteri", "  bé   amb\tavís  "}}, "vardel_info"},
    {"general_baixa_prioritat", ALTRA, {{"criteri", "BAIXA PRIORITAT"}}, "vardel_note"},
    {"general_opcional", ALTRA, {{"criteri", "OPCIONAL"}}, "vardel_note"},
    {"general_no_present", ALTRA, {{"criteri", "NO PRESENT"}}, "vardel_note"},
    {"general_sistema_virtual", ALTRA, {{"criteri", "Sistema / virtual"}}, "vardel_note"},
    {"general_sistema", ALTRA, {{"criteri", "SISTEMA"}}, "vardel_note"},
    {"general_impressio", ALTRA, {{"criteri", "IMPRESSIÓ"}}, "vardel_note"},
    {"general_informatiu", ALTRA, {{"criteri", "INFORMATIU"}}, "vardel_note"},
    {"general_cpu_lliure", ALTRA, {{"criteri", "CPU lliure"}}, "vardel_note"},
    {"general_be", ALTRA, {{"criteri", "BÉ"}}, ""},
    {"general_criterion_de_reserva", "criterion,nom", {{"criterion", "vigilar"}}, "vardel_watch"},
    {"general_criteri_buit_usa_criterion",
     "criteri,criterion",
     {{"criteri", " "}, {"criterion", "ERROR"}},
     "vardel_error"},
    {"repetida_si", "nom,repetida", {{"repetida", "SÍ"}}, "vardel_note"},
    {"repetida_true", "nom,repetida", {{"repetida", "true"}}, "vardel_note"},
    {"repetida_no", "nom,repetida", {{"repetida", "NO"}}, ""},
    {"estat_error_sense_criteri", "criteri,nom,estat", {{"estat", "Error"}}, "vardel_error"},
    {"estat_degraded", "criteri,nom,estat", {{"estat", "Degraded"}}, "vardel_watch"},
    {"status_quan_estat_buit", "nom,estat,status", {{"status", "critical"}}, "vardel_error"},
    {"estat_ignorat_amb_criteri", "criteri,nom,estat", {{"criteri", "BÉ"}, {"estat", "Error"}}, ""},
    {"sense_columnes_de_criteri", "nom,mida", {{"nom", "ERROR"}}, ""},
    // Battery window's direct call with the lone column.
    {"bateria_revisar_carrega", "criteri", {{"criteri", "REVISAR CÀRREGA"}}, "vardel_error"},
    {"bateria_vigilar", "criteri", {{"criteri", "VIGILAR"}}, "vardel_watch"},
    {"bateria_be", "criteri", {{"criteri", "BÉ"}}, ""},
};

TEST(ColorsCriteri, TaulaDeCasos) {
    for (const Cas& cas : CASOS) {
        const QStringList columnes = ids(cas.columnes);
        const QStringList valors = fila(columnes, cas.cel);
        EXPECT_EQ(_vardel_color_tag_for_values(columnes, valors).toStdString(), cas.esperat) << cas.nom;
    }
}

TEST(ColorsCriteri, IdentificadorsNormalitzatsIColumnesAbsents) {
    // Identifiers are trimmed and lower-cased; columns past the values are absent.
    EXPECT_EQ(_vardel_color_tag_for_values({QStringLiteral(" CRITERI ")}, {QStringLiteral("VIGILAR")}),
              QStringLiteral("vardel_watch"));
    EXPECT_EQ(_vardel_color_tag_for_values({QStringLiteral("nom"), QStringLiteral("criteri")},
                                           {QStringLiteral("x")}),
              QString());
    EXPECT_EQ(_vardel_color_tag_for_values({}, {}), QString());
}

TEST(ColorsCriteri, Normalitzacio) {
    EXPECT_EQ(_normalitzar_criteri_color(QStringLiteral("  bé  amb \n avís ")),
              QStringLiteral("BE AMB AVIS"));
    EXPECT_EQ(_normalitzar_criteri_color(QStringLiteral("càrrega")), QStringLiteral("CARREGA"));
    EXPECT_EQ(_normalitzar_criteri_color(QStringLiteral("Sí")), QStringLiteral("SI"));
    EXPECT_EQ(_normalitzar_criteri_color(QStringLiteral("impressió · ús")), QStringLiteral("IMPRESSIO · US"));
    EXPECT_EQ(_normalitzar_criteri_color(QVariant(0)), QString());
    EXPECT_EQ(_normalitzar_criteri_color(QVariant(false)), QString());
    EXPECT_EQ(_normalitzar_criteri_color(QVariant()), QString());
    EXPECT_EQ(_normalitzar_criteri_color(QVariant(true)), QStringLiteral("TRUE"));
    EXPECT_EQ(_normalitzar_criteri_color(QVariant(1)), QStringLiteral("1"));
    EXPECT_EQ(_normalitzar_criteri_color(QVariant(QStringLiteral("0"))), QStringLiteral("0"));
}

TEST(ColorsCriteri, ColorDeText) {
    EXPECT_EQ(color_text_etiqueta_vardel(QStringLiteral("vardel_error")), QStringLiteral("#ff6b6b"));
    EXPECT_EQ(color_text_etiqueta_vardel(QStringLiteral("vardel_watch")), QStringLiteral("#ffb454"));
    EXPECT_EQ(color_text_etiqueta_vardel(QStringLiteral("vardel_info")), QStringLiteral("#f1d36b"));
    EXPECT_EQ(color_text_etiqueta_vardel(QStringLiteral("vardel_note")), QStringLiteral("#8ec7ff"));
    EXPECT_EQ(color_text_etiqueta_vardel(QString()), QStringLiteral("#9eacbd"));
    ColorsEtiquetaVardel c;
    ASSERT_TRUE(colors_etiqueta_vardel(QStringLiteral("vardel_note"), c));
    EXPECT_EQ(c.fons.name(), QStringLiteral("#192738"));
    EXPECT_FALSE(colors_etiqueta_vardel(QStringLiteral("altre"), c));
}

}  // namespace
}  // namespace vardel
