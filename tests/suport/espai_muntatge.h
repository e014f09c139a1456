#pragma once

// Mounts made by a test in a private mount namespace of a child process, so that nothing is
// mounted for anyone else and nothing outlives the child. Windows has neither namespaces nor
// bind mounts: there every such test is skipped with the reason below.

#ifndef _WIN32
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <functional>
#include <string>

namespace vardel::proves {

// The exit code a test's child gives when no namespace (or no mount) may be made here.
inline constexpr int SENSE_MUNTATGE = 77;
#ifdef _WIN32
inline const char* const MOTIU_SENSE_MUNTATGE = "Windows has no mount namespaces nor bind mounts";
#else
inline const char* const MOTIU_SENSE_MUNTATGE =
    "no private mount namespace may be made here (unshare -m refused, or mount not allowed)";
#endif

// Runs `prova` in a forked child inside a private mount namespace; its result is the exit
// code (0 as expected, SENSE_MUNTATGE when no namespace may be made), -1 when the child died.
inline int en_espai_de_muntatge_privat(const std::function<int()>& prova) {
#ifdef _WIN32
    static_cast<void>(prova);
    return SENSE_MUNTATGE;
#else
    const pid_t fill = ::fork();
    if (fill == 0) {
        int codi = SENSE_MUNTATGE;
        if (::unshare(CLONE_NEWNS) == 0 || (::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0)) {
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) codi = prova();
        }
        ::_exit(codi);
    }
    int estat = 0;
    if (fill < 0 || ::waitpid(fill, &estat, 0) != fill) return -1;
    return WIFEXITED(estat) ? WEXITSTATUS(estat) : -1;
#endif
}

// A bind mount of `font` on `punt`, inside the child's namespace only.
inline bool muntar_enllac(const std::string& font, const std::string& punt) {
#ifdef _WIN32
    static_cast<void>(font);
    static_cast<void>(punt);
    return false;
#else
    return ::mount(font.c_str(), punt.c_str(), nullptr, MS_BIND, nullptr) == 0;
#endif
}

}  // namespace vardel::proves
