#pragma once

#ifndef _WIN32
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace vardel::proves {

// Why a test of a folder or file without permission is skipped on Windows.
inline const char* const MOTIU_SENSE_PERMISOS =
    "Windows has no POSIX permission bits (chmod only sets read-only there): refused folders are "
    "tested on Linux";

#ifndef _WIN32
// Root reads every folder whatever its permissions. While this lives, the calling thread, and
// the threads it starts, are without that right, so a folder without permission is refused as
// it is for a user. Capabilities belong to each thread and are only taken out of the effective
// set, so they come back.
class SenseDretLectura {
public:
    SenseDretLectura() {
        if (::syscall(SYS_capget, &capcalera_, desades_) != 0) return;
        __user_cap_data_struct sense[2] = {desades_[0], desades_[1]};
        sense[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        actiu_ = ::syscall(SYS_capset, &capcalera_, sense) == 0;
    }
    ~SenseDretLectura() {
        if (actiu_) ::syscall(SYS_capset, &capcalera_, desades_);
    }
    SenseDretLectura(const SenseDretLectura&) = delete;
    SenseDretLectura& operator=(const SenseDretLectura&) = delete;

private:
    __user_cap_header_struct capcalera_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct desades_[2]{};
    bool actiu_ = false;
};
#endif

}  // namespace vardel::proves
