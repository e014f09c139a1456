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

// Block lists run to millions of lines (tens of MB); the limit only keeps an endless or
// absurd file from being read.
inline constexpr std::uint64_t MIDA_MAXIMA_HOSTS = 512ull * 1024 * 1024;

// The entries of a hosts file's bytes: UTF-16 little or big endian when they begin with its
// byte-order mark (Notepad's "Unicode"), else UTF-8 (a leading mark dropped); undecodable
// bytes replaced; a line ends at LF, CR LF or a bare CR; everything from the first "#" is a
// comment; fields are split at runs of blanks, tabs, VT and FF; a line with fewer than two
// fields is no entry.
std::vector<EntradaHosts> _parse_hosts_text_vardel(std::string_view bytes);

// Reads and parses the file at `path` (links resolved first, then opened only as a regular
// file of at most MIDA_MAXIMA_HOSTS). A missing file: no entries and no error; any other
// failure: no entries and one error that names the file ("HOSTS: ...").
std::pair<std::vector<EntradaHosts>, QStringList> _parse_hosts_vardel(const QString& path);

}  // namespace vardel
