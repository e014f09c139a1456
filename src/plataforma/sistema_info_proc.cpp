/*
 * Turns the text of /proc files into typed values without touching the file system, so results
 * depend only on the text passed in. The helpers cut the text into lines and fields as views into
 * the caller's buffer, and strings are copied out before they reach a result. Functions that
 * produce one value return nullopt when required data is missing or malformed, while those that
 * build lists skip the lines they can't use and keep the rest.
 */
#include "plataforma/sistema_info_proc.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace vardel::plataforma::proc {

namespace {

// The pieces are views and stay valid only as long as the text behind them. A final newline adds
// no empty line, so "a\n" gives one item, but blank lines in the middle are kept.
std::vector<std::string_view> linies(std::string_view text) {
    std::vector<std::string_view> resultat;
    std::size_t inici = 0;
    while (inici < text.size()) {
        std::size_t fi = text.find('\n', inici);
        if (fi == std::string_view::npos) fi = text.size();
        resultat.push_back(text.substr(inici, fi - inici));
        inici = fi + 1;
    }
    return resultat;
}

// Runs of spaces and tabs count as one separator, which suits the padded columns in /proc. Fields
// are never empty, and a blank line gives an empty list.
std::vector<std::string_view> camps(std::string_view linia) {
    std::vector<std::string_view> resultat;
    std::size_t i = 0;
    while (i < linia.size()) {
        while (i < linia.size() && (linia[i] == ' ' || linia[i] == '\t')) ++i;
        const std::size_t inici = i;
        while (i < linia.size() && linia[i] != ' ' && linia[i] != '\t') ++i;
        // Blanks at the end of the line leave i at the end with nothing collected, and this test
        // stops an empty field from being added.
        if (i > inici) resultat.push_back(linia.substr(inici, i - inici));
    }
    return resultat;
}

// The whole field must be digits. from_chars takes no leading space or sign here, so "12kB", "-5"
// and empty text give nullopt, as does a value too large for the type.
std::optional<unsigned long long> numero(std::string_view text) {
    unsigned long long valor = 0;
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), valor);
    if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
    return valor;
}

std::optional<unsigned long long> kb_meminfo(std::string_view meminfo, std::string_view clau) {
    for (std::string_view linia : linies(meminfo)) {
        // The key must start the line and be followed directly by a colon. "Cached" therefore
        // doesn't match "SwapCached:", and a key that merely begins a longer one isn't taken for
        // it. The length test makes the index of the colon valid.
        if (linia.size() <= clau.size() || linia.substr(0, clau.size()) != clau || linia[clau.size()] != ':')
            continue;
        const auto parts = camps(linia.substr(clau.size() + 1));
        if (parts.empty()) return std::nullopt;
        const auto valor = numero(parts[0]);
        if (!valor) return std::nullopt;
        // The file counts in units of 1024 bytes, so "16 kB" becomes 16384.
        return *valor * 1024ULL;
    }
    return std::nullopt;
}

}  // namespace

// Mount tables write blanks and backslashes inside names as a backslash and three octal digits.
// Decoding has to wait until the line is split into fields, or a space in a path would split it in
// two.
std::string desfer_octals(std::string_view text) {
    std::string resultat;
    resultat.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size()) {
            const std::string_view oct = text.substr(i + 1, 3);
            // A first digit of at most 3 keeps the value within one byte. For "\040" the sum is 0
            // * 64 + 4 * 8 + 0 = 32, a space. Sequences that don't fit the pattern are copied
            // unchanged.
            if (oct.size() == 3 && oct[0] >= '0' && oct[0] <= '3' && oct[1] >= '0' && oct[1] <= '7' &&
                oct[2] >= '0' && oct[2] <= '7') {
                resultat.push_back(
                    static_cast<char>((oct[0] - '0') * 64 + (oct[1] - '0') * 8 + (oct[2] - '0')));
                // Skips the three digits; the loop's own increment then passes the backslash.
                i += 3;
                continue;
            }
        }
        resultat.push_back(text[i]);
    }
    return resultat;
}

std::optional<TempsCpu> temps_cpu_stat(std::string_view stat, double ticks_per_segon) {
    // Written as a negated comparison so that NaN is rejected together with zero and negative
    // rates.
    if (!(ticks_per_segon > 0)) return std::nullopt;
    for (std::string_view linia : linies(stat)) {
        const auto parts = camps(linia);
        // The exact match picks the line that sums all processors and passes over "cpu0", "cpu1"
        // and so on.
        if (parts.empty() || parts[0] != "cpu") continue;
        // user nice system idle iowait irq softirq steal [guest guest_nice]; guest time is
        // already inside user and nice.
        unsigned long long valors[8] = {};
        std::size_t n = 0;
        // Stops after eight values so that guest time isn't counted twice. Older kernels list
        // fewer columns, and those missing stay at zero.
        for (std::size_t i = 1; i < parts.size() && n < 8; ++i, ++n) {
            const auto v = numero(parts[i]);
            if (!v) return std::nullopt;
            valors[n] = *v;
        }
        if (n < 4) return std::nullopt;
        unsigned long long total = 0;
        for (std::size_t i = 0; i < n; ++i) total += valors[i];
        TempsCpu temps;
        temps.total = static_cast<double>(total) / ticks_per_segon;
        // Time spent waiting for I/O counts as idle. For "cpu 100 0 50 800 50" at 100 ticks per
        // second, total is 10.0 seconds and inactiu is 8.5. The check for at least four values
        // above guarantees that the idle column was read.
        temps.inactiu = static_cast<double>(valors[3] + (n > 4 ? valors[4] : 0)) / ticks_per_segon;
        return temps;
    }
    return std::nullopt;
}

// btime is already in seconds since the Unix epoch, so unlike the CPU figures it needs no tick
// conversion.
std::optional<double> arrencada_stat(std::string_view stat) {
    for (std::string_view linia : linies(stat)) {
        const auto parts = camps(linia);
        if (parts.size() >= 2 && parts[0] == "btime") {
            if (const auto v = numero(parts[1])) return static_cast<double>(*v);
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<Memoria> memoria_meminfo(std::string_view meminfo) {
    const auto total = kb_meminfo(meminfo, "MemTotal");
    // Rejecting a total of zero here also protects the percentage below from dividing by zero.
    if (!total || *total == 0) return std::nullopt;
    auto disponible = kb_meminfo(meminfo, "MemAvailable");
    // Kernels that don't report MemAvailable get an estimate from free memory plus buffers and
    // page cache. Only MemFree is required for it; the other two count as zero when absent.
    if (!disponible) {
        const auto lliure = kb_meminfo(meminfo, "MemFree");
        if (!lliure) return std::nullopt;
        disponible =
            *lliure + kb_meminfo(meminfo, "Buffers").value_or(0) + kb_meminfo(meminfo, "Cached").value_or(0);
    }
    // The estimate or the kernel's figure could exceed the total, and the unsigned subtraction
    // below would then wrap around to a huge number.
    if (*disponible > *total) disponible = total;
    Memoria m;
    m.total = *total;
    m.disponible = *disponible;
    m.usada = *total - *disponible;
    m.percentatge = static_cast<double>(m.usada) / static_cast<double>(m.total) * 100.0;
    return m;
}

std::optional<Intercanvi> intercanvi_meminfo(std::string_view meminfo) {
    const auto total = kb_meminfo(meminfo, "SwapTotal");
    const auto lliure = kb_meminfo(meminfo, "SwapFree");
    if (!total || !lliure) return std::nullopt;
    Intercanvi s;
    // A machine without swap reports a total of zero, which is a valid result with 0% used.
    // Limiting lliure to the total keeps usat from wrapping below zero.
    s.total = *total;
    s.lliure = std::min(*lliure, *total);
    s.usat = s.total - s.lliure;
    s.percentatge = s.total > 0 ? static_cast<double>(s.usat) / static_cast<double>(s.total) * 100.0 : 0.0;
    return s;
}

std::vector<LiniaXarxa> comptadors_net_dev(std::string_view net_dev) {
    std::vector<LiniaXarxa> resultat;
    for (std::string_view linia : linies(net_dev)) {
        // Splitting at the colon instead of at blanks matters because the first number can follow
        // it directly, as in "eth0:123". The two heading lines have no colon and drop out here.
        const std::size_t dos_punts = linia.find(':');
        if (dos_punts == std::string_view::npos) continue;
        const auto nom = camps(linia.substr(0, dos_punts));
        if (nom.size() != 1) continue;
        const auto parts = camps(linia.substr(dos_punts + 1));
        if (parts.size() < 10) continue;
        const auto rebuts = numero(parts[0]), paquets_rebuts = numero(parts[1]);
        // Eight receive columns come first, so sent bytes and sent packets are at positions 8 and
        // 9.
        const auto enviats = numero(parts[8]), paquets_enviats = numero(parts[9]);
        if (!rebuts || !paquets_rebuts || !enviats || !paquets_enviats) continue;
        LiniaXarxa l;
        l.interficie = std::string(nom[0]);
        // The values are given by position: bytes received, bytes sent, packets received, packets
        // sent. They must match the declaration order of the fields.
        l.comptadors = {*rebuts, *enviats, *paquets_rebuts, *paquets_enviats};
        resultat.push_back(std::move(l));
    }
    return resultat;
}

std::optional<StatProces> stat_proces(std::string_view stat) {
    const std::size_t obre = stat.find('(');
    // A process name may itself contain spaces and parentheses, so it runs from the first "(" to
    // the last ")". In "42 (a) b) S 1" the name is "a) b", and splitting at blanks from the start
    // would shift all later fields.
    const std::size_t tanca = stat.rfind(')');
    if (obre == std::string_view::npos || tanca == std::string_view::npos || tanca < obre)
        return std::nullopt;
    StatProces p;
    const auto cap = camps(stat.substr(0, obre));
    if (cap.size() != 1) return std::nullopt;
    const auto pid = numero(cap[0]);
    if (!pid) return std::nullopt;
    p.pid = static_cast<std::uint32_t>(*pid);
    p.comm = std::string(stat.substr(obre + 1, tanca - obre - 1));
    // After ')': state(3) ppid(4) ... utime(14) stime(15) ... num_threads(20) ... starttime(22)
    // vsize(23) rss(24).
    const auto parts = camps(stat.substr(tanca + 1));
    // Index 0 here is field 3 of the file, so an index is the field number minus 3: utime, field
    // 14, is parts[11]. The last one needed is rss at index 21, hence at least 22 fields.
    if (parts.size() < 22) return std::nullopt;
    p.estat = parts[0].empty() ? '?' : parts[0][0];
    const auto ppid = numero(parts[1]);
    const auto utime = numero(parts[11]);
    const auto stime = numero(parts[12]);
    const auto starttime = numero(parts[19]);
    const auto rss = numero(parts[21]);
    if (!ppid || !utime || !stime || !starttime) return std::nullopt;
    p.ppid = static_cast<std::uint32_t>(*ppid);
    p.utime = *utime;
    p.stime = *stime;
    p.starttime = *starttime;
    // Memory and thread count aren't essential, so unreadable values become 0 and the process is
    // still kept.
    p.rss_pagines = rss.value_or(0);
    p.fils = numero(parts[17]).value_or(0);
    return p;
}

// Takes device, mount point, type and options from the first four fields and ignores the rest.
// Shorter lines are skipped.
std::vector<LiniaMuntatge> muntatges(std::string_view mounts) {
    std::vector<LiniaMuntatge> resultat;
    for (std::string_view linia : linies(mounts)) {
        const auto parts = camps(linia);
        if (parts.size() < 4) continue;
        LiniaMuntatge m;
        m.dispositiu = desfer_octals(parts[0]);
        m.punt = desfer_octals(parts[1]);
        m.tipus = desfer_octals(parts[2]);
        std::string_view opcions = parts[3];
        std::size_t inici = 0;
        // The final piece sets coma to the size, so inici ends one past it and the loop stops.
        // Empty pieces are dropped: "rw,,noatime" gives "rw" and "noatime".
        while (inici <= opcions.size()) {
            std::size_t coma = opcions.find(',', inici);
            if (coma == std::string_view::npos) coma = opcions.size();
            if (coma > inici) m.opcions.emplace_back(opcions.substr(inici, coma - inici));
            inici = coma + 1;
        }
        resultat.push_back(std::move(m));
    }
    return resultat;
}

std::vector<std::string> sistemes_amb_dispositiu(std::string_view filesystems) {
    std::vector<std::string> resultat;
    for (std::string_view linia : linies(filesystems)) {
        const auto parts = camps(linia);
        // Types that need no device carry "nodev" in front and so have two fields, as in "nodev
        // sysfs". A line such as "ext4" has only one and is kept.
        if (parts.size() == 1) resultat.emplace_back(parts[0]);
    }
    return resultat;
}

}  // namespace vardel::plataforma::proc
