/*
 * Decides whether the running engine can load the library, answering with nothing or with a
 * finished refusal text. It first looks at the raw bytes behind the pointer it is given, because a
 * 4.0 engine puts a data record there and calling that would jump into data. Only then is the
 * pointer called to look up a version function, whose major and minor numbers are held against the
 * 4.6 limit.
 */
#include "lib/engine_version.h"

#include <cstdint>
#include <cstring>

namespace corvane_core {
namespace {

namespace abi = corvane::binding::abi;

// A patch of 0 is dropped: 4, 6, 0 gives "v4.6", while 4, 6, 1 gives "v4.6.1".
std::string numbered(uint32_t major, uint32_t minor, uint32_t patch) {
    // Appended piece by piece: "literal" + std::string&& trips a false -Wrestrict in GCC 12.
    std::string text = "v";
    text += std::to_string(major);
    text += '.';
    text += std::to_string(minor);
    if (patch != 0) {
        text += '.';
        text += std::to_string(patch);
    }
    return text;
}

std::string described(const std::string& numbers, const char* full_name) {
    if (full_name == nullptr || *full_name == '\0') {
        return numbers;
    }
    return numbers + " (" + full_name + ")";
}

std::string refusal(const std::string& running) {
    return std::string("corvane_core: this library is built for Godot ") + BUILT_FOR_VERSION +
           " and needs engine version 4.6 or later, but the running engine is " + running + "; not loading.";
}

// The patch number plays no part: 4.5.9 is too old, 4.6.0 and 5.0 pass.
bool too_old(uint32_t major, uint32_t minor) { return major < 4 || (major == 4 && minor < 6); }

}  // namespace

std::optional<std::string> check_engine_version(abi::GetProcAddress get_proc_address) {
    if (get_proc_address == nullptr) {
        return std::string("corvane_core: the engine passed no get_proc_address; not loading.");
    }
    // A 4.0 engine passes a data record that starts with its version numbers 4 and 0.
    uint32_t words[2];
    // Under a later engine these eight bytes are the start of a function's machine code, so they
    // are copied out as plain bytes and not read as integers in place.
    std::memcpy(words, reinterpret_cast<const void*>(get_proc_address), sizeof(words));
    if (words[0] == 4 && words[1] == 0) {
        abi::LegacyInterfaceHead head;
        std::memcpy(&head, reinterpret_cast<const void*>(get_proc_address), sizeof(head));
        return refusal(described(numbered(head.major, head.minor, head.patch), head.string) +
                       ", which uses the legacy 4.0 extension interface");
    }

    uint32_t major = 0;
    uint32_t minor = 0;
    std::string running;
    // The second lookup runs only when the first gives null, so one version function is enough.
    if (auto v1 = reinterpret_cast<abi::GetGodotVersionFn>(get_proc_address("get_godot_version"))) {
        abi::VersionV1 version{};
        v1(&version);
        major = version.major;
        minor = version.minor;
        running = described(numbered(version.major, version.minor, version.patch), version.string);
    } else if (auto v2 = reinterpret_cast<abi::GetGodotVersion2Fn>(get_proc_address("get_godot_version2"))) {
        abi::VersionV2 version{};
        v2(&version);
        major = version.major;
        minor = version.minor;
        running = described(numbered(version.major, version.minor, version.patch), version.string);
    } else {
        return std::string("corvane_core: the engine offers neither get_godot_version nor get_godot_version2, so "
                           "its version is unknown (this library is built for ") +
               BUILT_FOR_VERSION + "); not loading.";
    }
    if (too_old(major, minor)) {
        return refusal(running);
    }
    return std::nullopt;
}

}  // namespace corvane_core
