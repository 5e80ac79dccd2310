// The stand-in engine: loads an extension library the way the engine does, answers its
// interface lookups, keeps real engine values, records registrations and error prints, and
// creates instances and calls methods through both call families.
#pragma once

#include "corvane_host/abi.h"
#include "corvane_host/values.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace host {

// Misuse of the stand-in by test code (not an engine behaviour).
struct HarnessError : std::logic_error {
    using std::logic_error::logic_error;
};

struct EngineConfig {
    enum class VersionApi { Both, OnlyV1, OnlyV2, Neither };

    uint32_t major = 4, minor = 6, patch = 0;
    std::string status = "stable";
    std::string build = "official";
    std::string hash;
    uint64_t timestamp = 0;
    std::string engine_name = "Stand-in Engine";
    VersionApi version_api = VersionApi::Both;
    // A 4.0 engine: the entry's first argument points at a data record starting with 4, 0.
    bool legacy_4_0 = false;
    // OS.has_feature answers true exactly for these tags.
    std::set<std::string> features = {"single", "template", "template_debug", "debug", "linux",
                                      "x86_64", "64"};
    // Interface functions the engine pretends not to have.
    std::set<std::string> missing_functions;
    bool editor_hint = false;

    static EngineConfig version(uint32_t major, uint32_t minor, uint32_t patch = 0) {
        EngineConfig c;
        c.major = major;
        c.minor = minor;
        c.patch = patch;
        return c;
    }
    // "v4.6.stable.official" ("v4.6.1.stable.official" with a patch).
    std::string version_tag() const;
};

struct PropertyRecord {
    int32_t type = 0;
    std::string name, class_name;
    uint32_t hint = 0;
    std::string hint_string;
    uint32_t usage = 0;
};

struct ArgumentRecord {
    PropertyRecord info;
    int32_t metadata = 0;
};

struct MethodRecord {
    std::string class_name, name;
    void* userdata = nullptr;
    abi::MethodCallFn call_func = nullptr;
    abi::MethodPtrcallFn ptrcall_func = nullptr;
    uint32_t flags = 0;
    bool has_return = false;
    PropertyRecord return_info;
    int32_t return_metadata = 0;
    std::vector<ArgumentRecord> arguments;
    std::vector<Variant> defaults;
};

struct ClassRecord {
    std::string name, parent;
    void* library = nullptr;
    int api_version = 0;            // 4 or 5: which register function was used
    abi::ClassCreationInfo4 info{};  // the creation record as passed (flags, callbacks)
    bool exposed = false;            // as the engine applies it (class4 forces true)
    std::vector<MethodRecord> methods;  // registration order
    bool unregistered = false;

    const MethodRecord* method(std::string_view name) const;
};

struct ErrorRecord {
    enum class Kind { Error, ErrorWithMessage, Warning };
    Kind kind = Kind::Error;
    std::string description, message, function, file;
    int32_t line = 0;
    bool editor_notify = false;
    bool on_main_thread = true;
    // What the engine's terminal would show as the error text.
    std::string text() const { return message.empty() ? description : description + "\n" + message; }
};

struct Lookup {
    std::string name;
    bool found = false;
};

struct Notification {
    int32_t what = 0;
    bool reversed = false;
    friend bool operator==(const Notification&, const Notification&) = default;
};

struct LeakReport {
    size_t values = 0;         // live engine values (strings, names, containers, objects...)
    size_t memory_blocks = 0;  // live mem_alloc blocks
    std::vector<std::string> details;
    bool clean() const { return values == 0 && memory_blocks == 0; }
    std::string text() const;
};

class Engine;

// A reference to an engine object (RefCounted semantics: the last reference frees it).
class Object {
public:
    Object() = default;
    Object(const Object& other);
    Object(Object&& other) noexcept;
    Object& operator=(Object other) noexcept;
    ~Object();

    explicit operator bool() const { return obj_ != nullptr; }
    void* ptr() const { return obj_; }            // the engine's Object*
    void* instance() const;                       // the extension's instance pointer
    std::string class_name() const;               // extension class, else engine class
    std::vector<Notification> notifications() const;  // every notification delivered so far
    int64_t reference_count() const;
    void reset();  // drops this reference

    // Wraps an Object* and takes a reference (the first one completes the engine's init_ref).
    static Object take(void* obj);

private:
    void* obj_ = nullptr;
};

struct CallResult {
    Variant value;
    abi::CallError error{};
    bool ok() const { return error.error == abi::CALL_OK; }
};

struct InterfaceCall {
    std::string name;
    std::thread::id thread;
};

class Engine {
public:
    explicit Engine(EngineConfig config = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    EngineConfig& config();

    // dlopen (RTLD_NOW | RTLD_LOCAL), dlsym(entry_symbol) and the entry call. Returns what the
    // entry returned; false also when the library or the symbol is missing (see messages()).
    // With fresh_copy the file is first copied to a private temporary path.
    bool load(const std::string& path, const char* entry_symbol = "extension_init",
              bool fresh_copy = false);
    bool loaded() const;
    // Filled into the initialization record before the entry runs.
    void set_init_record_pattern(uint8_t byte);
    const abi::InitRecord& init_record() const;
    void* library_handle() const;  // the per-library pointer the entry received
    void* symbol(const char* name) const;  // dlsym in the loaded library (NULL when not loaded)

    // initialize(level) in the order a test chooses; deinitialize(level) likewise.
    void initialize(int32_t level);
    void initialize_levels(int32_t up_to = abi::LEVEL_SCENE);  // 0..up_to in order
    void deinitialize(int32_t level);
    void deinitialize_all();  // every initialized level, in reverse order
    std::vector<int32_t> initialized_levels() const;
    // Deinitializes what is left, drops the library (dlclose).
    void unload();

    // Registrations.
    const ClassRecord* find_class(std::string_view name) const;
    std::vector<std::string> registration_log() const;    // every class registration, in order
    std::vector<std::string> unregistration_log() const;  // every unregistration, in order

    // Instances: create_instance_func(class_userdata, notify), as GDScript's .new() does.
    Object create(std::string_view class_name, bool notify = true);

    // Variant call: r_return is a live NIL, r_error arrives as `preset`.
    CallResult call(const Object& obj, std::string_view method, const std::vector<Variant>& args,
                    abi::CallError preset = {0, 0, 0});
    // Pointer call with GDScript's encoding: each argument must have the declared type; the
    // return slot is a Variant holding `initial_return` (default: the declared type's default)
    // and the library gets a pointer into it. Returns that Variant after the call (NIL when the
    // method has no return value).
    Variant ptrcall(const Object& obj, std::string_view method, const std::vector<Variant>& args,
                    std::optional<Variant> initial_return = std::nullopt);
    // Raw pointer call through the registered ptrcall_func.
    void ptrcall_raw(const Object& obj, std::string_view method, const void* const* args,
                     void* r_ret);
    const MethodRecord& method(std::string_view class_name, std::string_view method) const;

    // Diagnostics.
    std::vector<ErrorRecord> errors() const;  // print_error / _with_message / print_warning calls
    void clear_errors();
    std::vector<std::string> messages() const;  // errors the engine itself printed
    std::vector<std::string> faults() const;    // ABI misuse the stand-in detected
    void clear_faults();
    std::vector<Lookup> lookups() const;        // get_proc_address requests, in order
    LeakReport leaks() const;                   // values and blocks created since this engine started
    uint64_t call_count(std::string_view interface_function) const;
    std::map<std::string, uint64_t> call_counts() const;  // every interface function called so far
    // Interface functions called on a thread other than main_thread().
    std::vector<InterfaceCall> off_thread_calls() const;
    void clear_off_thread_calls();
    std::thread::id main_thread() const;

    // Runs at the start of every interface function the library calls (not re-entered while it
    // runs): lets a test do engine-side work in the middle of a library call.
    void set_interface_hook(std::function<void(std::string_view function)> hook);

    // The engine's get_proc_address, and a typed lookup for tests of the stand-in itself.
    static abi::GetProcAddress get_proc_address();
    template <class Fn>
    Fn fn(const char* name) const {
        return reinterpret_cast<Fn>(get_proc_address()(name));
    }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Redirects file descriptor 2 (and stderr) into a temporary file until text() is called.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    std::string text();  // stops capturing (once) and returns what was written

private:
    int saved_ = -1;
    int file_ = -1;
    bool done_ = false;
    std::string text_;
};

// Runs fn in a forked child process and returns its exit code (128 + signal when it died).
int run_in_child(const std::function<int()>& fn);

}  // namespace host
