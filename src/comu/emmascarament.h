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
inline const QString TEXT_NO_REVISAT =
    QStringLiteral("[TEXT OCULT: Vardel no ha pogut comprovar que no hi hagi cap clau]");
// A masked group of a product key.
inline const QString GRUP_CLAU_OCULT = QStringLiteral("•••••");

// The text with every run of digits that could be part of a recovery password replaced by
// CLAU_OCULTA, and every full product key (five or more groups of five letters or digits joined
// by dashes) reduced to its last group, "•••••-•••••-•••••-•••••-3V66T".
// Digits are joined into a run by anything but letters and other digits, however long: blanks,
// line ends and indentation, dashes, punctuation, "_", and the escapes a JSON or C string writes
// for them ("\n", "\u00a0"); PowerShell's CLIXML escapes ("_x000D__x000A_") and XML character
// references ("&#45;", "&#x2D;", "&#8209;") count as the characters they stand for. A run is replaced whole,
// the groups before and after the password included, when it holds two or more groups of exactly six digits,
// or eight groups in all (a longer group counts once for each six of its digits, so 48 bare digits are
// eight). Windows wraps a long line inside a group ("…-4444⏎      44-…"): pieces that a line end and blanks
// part, and that make whole groups together, are joined back first. A piece of a group that a
// dash joins to a replaced run goes with it. Ordinary numbers (sizes, dates, times, event ids) are no such
// runs and stay. A text that ends part way through a password, as a cut leaves it (whole groups
// and a dash, or a dash and the start of the next group), loses that end too. NULs, which UTF-16 read as
// 8-bit text leaves after every character, are dropped. Lone UTF-16 surrogates separate like any other sign
// and come back as U+FFFD. When the masking cannot run at all the whole text is replaced by TEXT_NO_REVISAT:
// never returned unmasked.
QString emmascarar_secrets(QStringView text);

// What a window shows of a text: a PowerShell error stream serialised as CLIXML ("#< CLIXML",
// then <Objs> with its <S S="Error"> lines) as the message it holds, then masked as
// emmascarar_secrets masks. Every text a module window puts on screen goes through it. A text
// with nothing to mask is returned itself, uncopied, after a scan much cheaper than the
// masking: it runs on every cell of big tables.
QString emmascarar_per_mostrar(const QString& text);

// A PowerShell error stream serialised as CLIXML replaced by the message it holds, every
// <Objs> block read; any other text returned as it is. Not masked: what it returns is masked
// before anything shows or cuts it, so that a password the stream's tags parted is whole again.
QString descodificar_flux_clixml(const QString& text);

// A text something else cut at its end before it was masked (a script that keeps a message's
// first characters): masked, then the digits it ends in, and the groups joined to them, masked
// as emmascarar_secrets_tallat masks what its own cut leaves.
QString emmascarar_secrets_tallat_abans(QStringView text);

// Masked, then cut to `limit` characters (a little more when the cut falls inside
// CLAU_OCULTA, which stays whole). Digits the cut leaves at the end, and the groups joined to
// them, are masked too: they may be the start of a password the text lost further on.
QString emmascarar_secrets_tallat(QStringView text, qsizetype limit);

// Masked, then, when longer than `limit` characters, cut after its last whole word that leaves
// room for "…": CLAU_OCULTA counts as one word, so a mark is never split, and what the cut
// drops was masked with the rest. A first word too long alone is cut as emmascarar_secrets_tallat
// cuts.
QString emmascarar_secrets_a_paraula(QStringView text, qsizetype limit);

}  // namespace vardel
