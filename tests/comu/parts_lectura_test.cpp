#include <gtest/gtest.h>

#include "comu/parts_lectura.h"

using namespace vardel;
using namespace Qt::StringLiterals;

namespace {

const PartsLectura PARTS{{{u"source"_s, u"l'origen"_s},
                          {u"status_raw"_s, u"l'estat"_s},
                          {u"configuration_raw"_s, u"la configuració"_s},
                          {u"peers_raw"_s, u"els servidors"_s}},
                         u" de l'hora"_s};

}  // namespace

TEST(PartsLectura, LlistaCatalana) {
    EXPECT_EQ(llista_catalana({}), QString());
    EXPECT_EQ(llista_catalana({u"A"_s}), u"A"_s);
    EXPECT_EQ(llista_catalana({u"A"_s, u"B"_s}), u"A i B"_s);
    EXPECT_EQ(llista_catalana({u"A"_s, u"B"_s, u"C"_s}), u"A, B i C"_s);
}

// What the user reads of a reading's errors: the parts in Catalan, each reason once, in order.
TEST(PartsLectura, CadaMotiuUnCopAmbLesPartsQueHaAturat) {
    struct Cas {
        const char* nom;
        QStringList errors;
        QStringList esperat;
    };
    const QString no_trobat = u"No s'ha pogut iniciar w32tm.exe: El sistema no pot trobar el fitxer especificat."_s;
    const Cas casos[] = {
        {"cap error", {}, {}},
        {"una part", {error_de_part(u"source"_s, u"La consulta ha superat 8 segons."_s)},
         {u"L'origen de l'hora: La consulta ha superat 8 segons."_s}},
        {"totes per un motiu",
         {error_de_part(u"source"_s, no_trobat), error_de_part(u"status_raw"_s, no_trobat),
          error_de_part(u"configuration_raw"_s, no_trobat), error_de_part(u"peers_raw"_s, no_trobat)},
         {u"L'origen, l'estat, la configuració i els servidors de l'hora: "_s + no_trobat}},
        // A reason that ends in ": …" of its own keeps it whole; two reasons keep their order.
        {"dos motius",
         {error_de_part(u"status_raw"_s, u"Temps esgotat."_s), error_de_part(u"source"_s, no_trobat),
          error_de_part(u"peers_raw"_s, u"Temps esgotat."_s)},
         {u"L'estat i els servidors de l'hora: Temps esgotat."_s, u"L'origen de l'hora: "_s + no_trobat}},
        // An error of no known part is the reader's own text: as it is, once, where it came.
        {"sense part",
         {u"La consulta ha superat el límit de 20 segons."_s, error_de_part(u"source"_s, u"Temps esgotat."_s),
          u"La consulta ha superat el límit de 20 segons."_s, u"Temps esgotat."_s},
         {u"La consulta ha superat el límit de 20 segons."_s, u"L'origen de l'hora: Temps esgotat."_s,
          u"Temps esgotat."_s}},
        // A key that only begins another word is no part: "sources: …" is not "source".
        {"clau semblant", {u"sources: x"_s, u"peers_raw:x"_s}, {u"sources: x"_s, u"peers_raw:x"_s}},
        // The same part twice for one reason is named once.
        {"part repetida", {error_de_part(u"source"_s, u"x"_s), error_de_part(u"source"_s, u"x"_s)},
         {u"L'origen de l'hora: x"_s}},
    };
    for (const Cas& c : casos) EXPECT_EQ(motius_per_parts(c.errors, PARTS), c.esperat) << c.nom;
}
