#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVariant>

// The one program-wide rule that colours a table row from its criterion label and from the
// table it belongs to (recognised by its column identifiers). Pure functions: any thread.
namespace vardel {

inline constexpr const char* VARDEL_TAG_ERROR = "vardel_error";
inline constexpr const char* VARDEL_TAG_WATCH = "vardel_watch";
inline constexpr const char* VARDEL_TAG_INFO = "vardel_info";
inline constexpr const char* VARDEL_TAG_NOTE = "vardel_note";

inline constexpr const char* VARDEL_COLOR_ERROR = "#ff6b6b";
inline constexpr const char* VARDEL_BG_ERROR = "#32191d";
inline constexpr const char* VARDEL_COLOR_WATCH = "#ffb454";
inline constexpr const char* VARDEL_BG_WATCH = "#302519";
inline constexpr const char* VARDEL_COLOR_INFO = "#f1d36b";
inline constexpr const char* VARDEL_BG_INFO = "#302d1b";
inline constexpr const char* VARDEL_COLOR_NOTE = "#8ec7ff";
inline constexpr const char* VARDEL_BG_NOTE = "#192738";
// The colour of a label that gets no tag.
inline constexpr const char* VARDEL_COLOR_SENSE_TAG = "#9eacbd";

// Trimmed, upper case, accents removed (NFKD without combining marks), blanks collapsed.
QString _normalitzar_criteri_color(const QString& valor);
// Same, for a value of any type: empty, zero or false give the empty text.
QString _normalitzar_criteri_color(const QVariant& valor);

// One of the four tag names, or the empty text when the row gets no colour. `columns` are
// the table's column identifiers (trimmed and lower-cased here), paired by position with
// `values`; columns beyond the values are absent.
QString _vardel_color_tag_for_values(const QStringList& columns, const QStringList& values);

// The rule compiled for one set of column identifiers: the table is recognised once and
// each row costs only the few normalisations it needs. Used by the table on every insertion.
class ReglaColorsVardel {
public:
    ReglaColorsVardel() = default;
    explicit ReglaColorsVardel(const QStringList& columns);

    QString etiqueta(const QStringList& values) const;

private:
    enum class Taula { General, ErrorsWindows, Arrencada, EstatActual };
    QString valor(const QStringList& values, int columna) const;

    Taula taula_ = Taula::General;
    int criteri_ = -1;
    int criterion_ = -1;
    int nivell_ = -1;
    int origen_ = -1;
    int repetida_ = -1;
    int estat_ = -1;
    int status_ = -1;
};

struct ColorsEtiquetaVardel {
    QColor primer_pla;
    QColor fons;
};
// The colours of one of the four tags; false for any other name.
bool colors_etiqueta_vardel(const QString& etiqueta, ColorsEtiquetaVardel& colors);
// The foreground of a tag, or VARDEL_COLOR_SENSE_TAG for none: a label coloured like a row.
QString color_text_etiqueta_vardel(const QString& etiqueta);

}  // namespace vardel
