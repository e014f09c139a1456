#pragma once

#include <string>

// The installed Windows' name, edition, version and build as the registry holds them, read
// through the read-only Registre facility. Any thread.
namespace vardel::plataforma {

inline constexpr const char* CLAU_VERSIO_WINDOWS = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

struct VersioWindows {
    std::string product_name = "Windows";  // the name with the build's correction
    std::string registry_product_name;     // as stored ("Windows" when blank); "" when not read
    std::string edition;
    std::string display_version;
    std::string build;
};

// Windows 11 still stores "Windows 10 ..." as its ProductName: from build 22000 on, a name
// that begins with it (any case) gets "Windows 11" in its place. A blank name is "Windows";
// a build that is not a whole number counts as 0.
std::string nom_windows_per_build(const std::string& nom, const std::string& build);

// A registry that cannot be used or a key that cannot be opened gives the defaults; a
// missing or non-text value keeps its own.
VersioWindows llegir_versio_windows();

}  // namespace vardel::plataforma
