/*
 * Checks the problem search in three layers: how a query is normalised, which problems it matches
 * and which phrases it suggests. Two helpers reduce matches to ids and suggestions to phrases, so
 * that whole answers compare as lists, order included. The expected values follow the catalogue's
 * real entries, so a change to those can change them too.
 */
#include "quick/cerca_solucions.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>

namespace vardel {
namespace {

using namespace Qt::StringLiterals;

// The ids come out in the order of the catalogue, not by relevance, and the expected lists rely on
// that.
QStringList llistats(const QString& consulta) {
    QStringList ids;
    for (const auto& p : SOLUCIONS_RAPIDES_VARDEL)
        if (_quick_issue_matches_vardel(p, consulta)) ids.append(QString::fromUtf8(p.id.data(), qsizetype(p.id.size())));
    return ids;
}

QStringList frases(const QString& consulta) {
    QStringList sortida;
    for (const auto& s : _suggeriments_solucions_vardel(consulta)) sortida.append(s.frase);
    return sortida;
}

TEST(CercaSolucions, Normalitza) {
    // Accents and capitals go, while the middle dot, both apostrophes and other punctuation become
    // spaces. A run of them leaves one space, so "Año / niño" gives "ano nino", and the ends are
    // trimmed.
    const struct {
        QString entrada;
        std::string esperat;
    } casos[] = {
        {u"Què puc ESBORRAR?"_s, "que puc esborrar"},
        {u"  desinstal·lar  "_s, "desinstal lar"},
        {u"S’obren anuncis sols."_s, "s obren anuncis sols"},
        {u"S'obren anuncis sols."_s, "s obren anuncis sols"},
        {u"Año / niño, façana"_s, "ano nino facana"},
        {u" ?? "_s, ""},
        {u""_s, ""},
    };
    for (const auto& c : casos) EXPECT_EQ(_normalitzar_cerca_solucions_vardel(c.entrada), c.esperat);
}

TEST(CercaSolucions, FiltraElsProblemes) {
    EXPECT_EQ(llistats(u""_s).size(), 39);
    EXPECT_EQ(llistats(u" ?? "_s).size(), 39);
    EXPECT_EQ(llistats(u"Què puc ESBORRAR?"_s), (QStringList{u"que_puc_esborrar"_s, u"no_puc_esborrar"_s}));
    EXPECT_EQ(llistats(u"cookies"_s), QStringList{u"cookies"_s});
    EXPECT_EQ(llistats(u"PC lent"_s), (QStringList{u"xarxa"_s, u"usb"_s, u"pc_lent"_s}));
    // The same query gets two phrases in the suggestions test below, so matching a problem is
    // stricter than suggesting a phrase.
    EXPECT_TRUE(llistats(u"ventil fort"_s).isEmpty());
    EXPECT_TRUE(llistats(u"zzz"_s).isEmpty());
    EXPECT_TRUE(llistats(u"desinstal·lar"_s).contains(u"desinstal_lar"_s));
}

TEST(CercaSolucions, SuggereixFrasesEnUnOrdreFix) {
    EXPECT_TRUE(frases(u""_s).isEmpty());
    EXPECT_TRUE(frases(u" ?? "_s).isEmpty());
    EXPECT_TRUE(frases(u"zzz"_s).isEmpty());
    const QStringList esborrar = frases(u"Què puc ESBORRAR?"_s);
    ASSERT_GE(esborrar.size(), 2);
    EXPECT_EQ(esborrar[0], u"que puc esborrar"_s);
    EXPECT_EQ(esborrar[1], u"Què puc esborrar sense por?"_s);
    // This spelling normalises to the same text as the first suggestion, so it must be dropped as
    // a duplicate.
    EXPECT_FALSE(esborrar.contains(u"què puc esborrar"_s));
    EXPECT_EQ(frases(u"cookies"_s),
              (QStringList{u"cookies"_s, u"borrar cookies"_s, u"limpiar cookies"_s, u"esborrar cookies"_s,
                           u"Esborrar cookies / dades del navegador"_s}));
    EXPECT_EQ(frases(u"no imprimeix"_s), (QStringList{u"no imprimeix"_s, u"La impressora no imprimeix."_s,
                                                      u"Imprimeix en una mida que no toca."_s}));
    const QStringList impressora = frases(u"impressora"_s);
    ASSERT_EQ(impressora.size(), 8);
    EXPECT_EQ(impressora[0], u"impressora no va"_s);
    EXPECT_EQ(frases(u"PC lent"_s), (QStringList{u"pc lent"_s, u"El PC va lent"_s, u"El PC va molt lent."_s}));
    EXPECT_EQ(frases(u"ventil fort"_s),
              (QStringList{u"Ventilador fort / PC calent"_s, u"El ventilador va molt fort."_s}));
    EXPECT_FALSE(frases(u"desinstal·lar"_s).isEmpty());
    EXPECT_EQ(frases(u"a"_s).size(), 12);
    // A limit of 0 still yields one suggestion, not none and not an unlimited list.
    EXPECT_EQ(_suggeriments_solucions_vardel(u"a"_s, 0).size(), 1u);
    // The title is visited before its own alias that normalises the same.
    const auto res = _suggeriments_solucions_vardel(u"no se sent res"_s);
    ASSERT_FALSE(res.empty());
    EXPECT_EQ(res[0].frase, u"No se sent res"_s);
    EXPECT_EQ(res[0].id, u"audio"_s);
    // It differs from the title only in its full stop, so it counts as the same phrase.
    EXPECT_EQ(std::ranges::count(res, u"No se sent res."_s, &SuggerimentSolucio::frase), 0);
}

}  // namespace
}  // namespace vardel
