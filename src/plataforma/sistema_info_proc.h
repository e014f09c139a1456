#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plataforma/sistema_info.h"

// Parsers of the Linux /proc text files, kept apart from the file reading so that they
// can be checked against small samples. Pure; any thread.
namespace vardel::plataforma::proc {

// The "cpu" line of /proc/stat, in seconds (`ticks_per_segon` from sysconf).
std::optional<TempsCpu> temps_cpu_stat(std::string_view stat, double ticks_per_segon);
// The "btime" line of /proc/stat.
std::optional<double> arrencada_stat(std::string_view stat);
// /proc/meminfo: memory (MemAvailable, or free + buffers + cached on old kernels) and swap.
std::optional<Memoria> memoria_meminfo(std::string_view meminfo);
std::optional<Intercanvi> intercanvi_meminfo(std::string_view meminfo);

struct LiniaXarxa {
    std::string interficie;
    ComptadorsXarxa comptadors;
};
// /proc/net/dev, one entry per interface.
std::vector<LiniaXarxa> comptadors_net_dev(std::string_view net_dev);

struct StatProces {
    std::uint32_t pid = 0;
    std::uint32_t ppid = 0;
    std::string comm;  // the name between the parentheses (may hold blanks and ')')
    char estat = '?';  // 'Z' for a zombie
    unsigned long long utime = 0, stime = 0, starttime = 0;  // ticks
    unsigned long long rss_pagines = 0;
    unsigned long long fils = 0;  // num_threads
};
// /proc/<pid>/stat.
std::optional<StatProces> stat_proces(std::string_view stat);

// Undoes the octal escapes of the kernel's mount tables (\040 for a blank).
std::string desfer_octals(std::string_view text);

struct LiniaMuntatge {
    std::string dispositiu, punt, tipus;
    std::vector<std::string> opcions;
};
// /proc/self/mounts, with the octal escapes (\040 for a blank) undone.
std::vector<LiniaMuntatge> muntatges(std::string_view mounts);
// The file-system types of /proc/filesystems that sit on a device (not "nodev").
std::vector<std::string> sistemes_amb_dispositiu(std::string_view filesystems);

}  // namespace vardel::plataforma::proc
