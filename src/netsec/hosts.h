#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plataforma/substitucio.h"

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
// byte-order mark (Notepad's "Unicode") or, without one, when NULs stand at every other byte of
// the first 64 KB; else UTF-8 (a leading mark dropped). Undecodable bytes and NULs replaced
// (U+FFFD); a line ends at LF, CR LF or a bare CR; everything from the first "#" is a comment;
// fields are split at runs of blanks, tabs, VT and FF; a line with fewer than two fields is no
// entry.
std::vector<EntradaHosts> _parse_hosts_text_vardel(std::string_view bytes);

// Reads and parses the file at `path` (links resolved first, then opened only as a regular
// file of at most MIDA_MAXIMA_HOSTS). A file whose size or last write time changed while it
// was read is read again from its start, up to three times. Any failure, a missing file and a
// file that kept changing included: no entries and one error that names the file ("HOSTS:
// ...").
std::pair<std::vector<EntradaHosts>, QStringList> _parse_hosts_vardel(const QString& path);

// Tests: called after each block of the file is parsed, with the path opened and the bytes
// read so far, so a test can rewrite the file mid-read. The base does nothing.
class GanxoLecturaHosts : public plataforma::Facilitat<GanxoLecturaHosts> {
public:
    virtual void entre_blocs(const std::string& ruta, std::uint64_t llegits) const;
};

}  // namespace vardel
