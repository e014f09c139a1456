#pragma once

#include <QString>
#include <QStringView>

// Masking of the secrets Windows may print beside what a reader asks for: BitLocker recovery
// passwords and full product keys. Every text of the BitLocker and activation readers goes
// through `emmascarar_secrets` before it leaves them, so no field, message, error, status
// line, report or copy shows one. Pure functions on text: any thread; they never throw.
namespace vardel {

inline const QString CLAU_OCULTA = QStringLiteral("[CLAU DE RECUPERACIÓ OCULTA]");
// What replaces a whole text when the masking itself could not run.
inline const QString TEXT_NO_REVISAT = QStringLiteral("[TEXT OCULT: Vardel no ha pogut comprovar que no hi hagi cap clau]");
// A masked group of a product key.
inline const QString GRUP_CLAU_OCULT = QStringLiteral("•••••");

// The text with every recovery password replaced by CLAU_OCULTA and every full product key
// (five or more groups of five letters or digits joined by dashes) reduced to its last group,
// "•••••-•••••-•••••-•••••-3V66T".
// A recovery password is a run of groups of six digits (a longer group counts once for each six
// of its digits, so 48 bare digits are eight), each joined to the next by at most a few
// characters that are neither letters nor digits: any blank, line end, punctuation or "_",
// and the escapes a JSON or C string writes for them ("\n", "\u00a0"). A run of eight or more
// groups is replaced whole, the groups before and after the password included. Lone UTF-16
// surrogates separate like any other sign and come back as U+FFFD. When the masking cannot
// run at all the whole text is replaced by TEXT_NO_REVISAT: never returned unmasked.
QString emmascarar_secrets(QStringView text);

// Masked, then cut to `limit` characters (a little more when the cut falls inside
// CLAU_OCULTA, which stays whole). Digits the cut leaves at the end, and the groups joined to
// them, are masked too: they may be the start of a password the text lost further on.
QString emmascarar_secrets_tallat(QStringView text, qsizetype limit);

}  // namespace vardel
