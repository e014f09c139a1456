#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

// The Windows hosts file: outside input, read as the regular file it must be and parsed
// leniently. No state; any thread.
namespace vardel {

// One active line: an address and the names after it.
struct EntradaHosts {
    long long line = 0;  // from 1
    QString ip;          // the first field, as written (not checked)
    QString names;       // the other fields, joined by ", "
    QString criterion;   // "INFORMATIU"
};

// Block lists run to a few hundred thousand lines (some MB); anything far beyond is not a
// hosts file Windows would use.
inline constexpr std::uint64_t MIDA_MAXIMA_HOSTS = 32ull * 1024 * 1024;

// The entries of a hosts file's bytes: UTF-8 with undecodable bytes replaced, a leading
// byte-order mark dropped; lines end at LF (a CR is a blank, so CR LF ends a line too);
// everything from the first "#" is a comment; fields are split at runs of blanks, tabs, CR,
// VT and FF; a line with fewer than two fields is no entry.
std::vector<EntradaHosts> _parse_hosts_text_vardel(std::string_view bytes);

// Reads and parses the file at `path` (links resolved first, then opened only as a regular
// file of at most MIDA_MAXIMA_HOSTS). A missing file: no entries and no error; any other
// failure: no entries and one error that names the file ("HOSTS: ...").
std::pair<std::vector<EntradaHosts>, QStringList> _parse_hosts_vardel(const QString& path);

}  // namespace vardel
