#pragma once

// One computer in use, as the two device readings see it: the devices there now and the
// ones Windows remembers from before (a USB stick, a phone, a headset), which Win32_PnPEntity
// and Get-PnpDevice list too, Present false, problem code 45 (CM_PROB_PHANTOM) and status
// Unknown. `sortida_dispositius` is what the devices window's script prints for it, and
// `sortida_estat_lent` what the slow status script prints (its other readings all good).

#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vardel::proves {

struct DispositiuRecordat {
    std::string name, class_, status, instance_id;
    bool present = true;
    std::string manufacturer, service;
    long long problem_code = 0;
};

// `presents` devices working now, then `recordats` that are not connected. The n-th of
// `amb_codi` present devices, from the start, carries that problem code instead (28: no
// driver installed), with status Error as Windows gives it.
inline std::vector<DispositiuRecordat> pc_amb_dispositius_recordats(int presents, int recordats,
                                                                      std::vector<long long> amb_codi = {}) {
    struct Model {
        const char *name, *class_, *id, *manufacturer, *service;
    };
    static const Model ara[] = {
        {"PCI Express Root Port", "System", "PCI\\VEN_8086&DEV_A110&SUBSYS_38AA17AA&REV_F1\\3&11583659&0&", "INTEL",
         "pci"},
        {"HID-compliant mouse", "Mouse", "HID\\VID_046D&PID_C077\\7&1B9C2A3&0&", "Microsoft", "mouclass"},
        {"Generic USB Hub", "USB", "USB\\VID_05E3&PID_0608\\5&2E6E5A8&0&", "(Generic USB Hub)", "USBHUB3"},
        {"Realtek High Definition Audio", "MEDIA", "HDAUDIO\\FUNC_01&VEN_10EC&DEV_0257\\4&3A1F2B&0&", "Realtek",
         "IntcAzAudAddService"},
        {"Volume", "Volume", "STORAGE\\VOLUME\\{7D3A1B2C-0000-0000-0000-", "Microsoft", "volume"},
    };
    static const Model abans[] = {
        {"SanDisk Cruzer Blade USB Device", "DiskDrive", "USBSTOR\\DISK&VEN_SANDISK&PROD_CRUZER_BLADE&REV_1.00\\",
         "(Standard disk drives)", "disk"},
        {"Galaxy A52", "WPD", "USB\\VID_04E8&PID_6860&MI_00\\7&3C1D2E&0&", "Samsung Electronics Co., Ltd.", "WUDFWpdMtp"},
        {"Auriculars WH-1000XM4 Hands-Free", "AudioEndpoint", "SWD\\MMDEVAPI\\{0.0.1.00000000}.{A1B2C3D4-",
         "Microsoft", ""},
        {"USB Input Device", "HIDClass", "USB\\VID_1A2C&PID_2124\\6&1F3E4D&0&", "(Standard system devices)",
         "HidUsb"},
    };
    std::vector<DispositiuRecordat> v;
    for (int i = 0; i < presents; ++i) {
        const Model& m = ara[i % std::size(ara)];
        DispositiuRecordat d{m.name, m.class_, "OK", std::string(m.id) + std::to_string(i), true, m.manufacturer,
                             m.service, 0};
        if (static_cast<std::size_t>(i) < amb_codi.size() && amb_codi[i] != 0) {
            d.status = "Error";
            d.problem_code = amb_codi[i];
        }
        v.push_back(std::move(d));
    }
    for (int i = 0; i < recordats; ++i) {
        const Model& m = abans[i % std::size(abans)];
        v.push_back({m.name, m.class_, "Unknown", std::string(m.id) + std::to_string(100 + i), false, m.manufacturer,
                     m.service, 45});
    }
    return v;
}

// The devices window's script (Get-PnpDevice joined to Win32_PnPEntity), compressed JSON.
inline std::string sortida_dispositius(const std::vector<DispositiuRecordat>& pc) {
    nlohmann::ordered_json llista = nlohmann::ordered_json::array();
    int presents = 0;
    for (const DispositiuRecordat& d : pc) {
        presents += d.present ? 1 : 0;
        llista.push_back({{"Name", d.name},
                          {"Class", d.class_},
                          {"Status", d.status},
                          {"InstanceId", d.instance_id},
                          {"Present", d.present},
                          {"Manufacturer", d.manufacturer},
                          {"Service", d.service},
                          {"ProblemCode", d.problem_code},
                          {"Description", d.name},
                          {"PNPClass", d.class_}});
    }
    nlohmann::ordered_json o;
    o["KnownCount"] = pc.size();
    o["PresentCount"] = presents;
    o["Devices"] = std::move(llista);
    o["EntityError"] = nullptr;
    return o.dump();
}

// The slow status script: its Win32_PnPEntity rows beside good answers for the rest.
inline std::string sortida_estat_lent(const std::vector<DispositiuRecordat>& pc) {
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    for (const DispositiuRecordat& d : pc)
        files.push_back({{"Present", d.present}, {"ConfigManagerErrorCode", d.problem_code}});
    nlohmann::ordered_json perfils = nlohmann::ordered_json::array();
    for (const char* nom : {"Domain", "Private", "Public"}) perfils.push_back({{"Name", nom}, {"Enabled", "True"}});
    nlohmann::ordered_json o;
    o["Defender"] = true;
    o["Firewall"] = std::move(perfils);
    o["PendingReboot"] = false;
    o["BitLocker"] = {{"Source", "cmdlet"},
                      {"ProtectionStatus", "On"},
                      {"VolumeStatus", "FullyEncrypted"},
                      {"EncryptionPercentage", 100}};
    o["DiskHealth"] = "Healthy";
    o["Devices"] = std::move(files);
    return o.dump();
}

}  // namespace vardel::proves
