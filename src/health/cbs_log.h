#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

// Reading CBS.log, Windows' component-servicing log: its path, the moment at the start of
// each line and a bounded tail read straight from the file. QtCore and comu only; any
// thread; nothing here throws or writes.
namespace vardel {

// A moment as the log writes it: local wall-clock time without zone, to the second.
// Ordered and subtracted as written (seconds), so a span is compared the way the log reads.
struct MomentCbs {
    std::int64_t segons = 0;  // whole seconds since the start of the proleptic Gregorian calendar

    auto operator<=>(const MomentCbs&) const = default;
    // Local date and time without zone (Qt::LocalTime). A wall-clock time that the local
    // zone skips still keeps its written digits in `text_moment_cbs`.
    QDateTime data_hora() const;
    static std::optional<MomentCbs> de(const QDate& data, const QTime& hora);
    // The wall-clock time of `moment` in the program's zone (the clock's), to the second.
    static std::optional<MomentCbs> de(const QDateTime& moment);
};

// The moment at the very start of a line: optional white space, YYYY-MM-DD, a blank or "T",
// HH:MM:SS; the blanks are spaces, tabs, vertical tabs and form feeds, as many as there
// are. None without it or for an impossible date or time (month 13, 25:00:00).
std::optional<MomentCbs> moment_linia_cbs(std::string_view linia_utf8);
std::optional<MomentCbs> moment_linia_cbs(QStringView linia);

// dd/mm/YYYY HH:MM:SS, or "—" for none.
QString text_moment_cbs(const std::optional<MomentCbs>& moment);

// One line of the log, its trailing white space removed, with its moment read once.
struct LiniaCbs {
    QString text;
    std::optional<MomentCbs> moment;
};

// The log's path: the Windows folder the system reports (the system folder's parent)
// followed by Logs\CBS\CBS.log. Empty when the system tells no folder.
QString ruta_cbs_log_windows();

// What a tail read kept.
struct CuaCbs {
    std::vector<LiniaCbs> linies;     // the kept lines, in log order
    std::uint64_t linies_fitxer = 0;  // lines in the whole file
    // The earliest moment among the tail's dated lines (kept or not): the log read goes
    // back no further. None when the tail has no dated line.
    std::optional<MomentCbs> mes_antic;
    std::optional<MomentCbs> mes_nou;  // the latest moment among the same lines
    QString error;  // Catalan text of a failed read; then nothing is kept
};

// The longest line kept: the rest of a longer one, up to its end, is skipped.
inline constexpr std::size_t LLARGADA_LINIA_CBS = 64 * 1024;

// Reads `ruta` once, front to back, and keeps from its last `ultimes` lines those that
// `guardar` accepts (given the raw line and its moment), at most the last `maxim` of them.
// Memory follows what is kept, not the file: the file is read in blocks. A FIFO or any
// file that is not regular is refused without waiting on it. Lines end at LF, CRLF or a
// bare CR and are cut at `LLARGADA_LINIA_CBS`. The text is UTF-8 (a leading byte-order mark
// is dropped), or UTF-16 when its mark or its NULs say so; undecodable bytes are replaced.
CuaCbs llegir_cua_cbs(const QString& ruta, std::size_t ultimes, std::size_t maxim,
                      const std::function<bool(std::string_view, const std::optional<MomentCbs>&)>& guardar);

}  // namespace vardel
