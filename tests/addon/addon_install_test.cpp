// The addon as a project receives it: `cmake --install` of this build tree into a temporary
// project folder, the installed .gdextension file read the way the engine reads it, and the
// library it names loaded through the stand-in engine.
#include "corvane_host/engine.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace gd = host::abi;

constexpr const char* ADDON_DIR = "addons/corvane_core";
constexpr const char* CONFIG_FILE = "corvane_core.gdextension";

// The key "template_debug" gives "libcorvane_core.linux.template_debug.x86_64.so".
std::string library_file(const std::string& key) { return "libcorvane_core.linux." + key + ".x86_64.so"; }

// --- The engine's ConfigFile syntax: [section], key = value, strings in double quotes. ---

struct Entry {
    std::string key;
    std::string value;  // unquoted for strings, the raw token otherwise
    bool is_string = false;
};
struct Section {
    std::string name;
    std::vector<Entry> entries;  // file order
    // The returned pointer aims into `entries`, so adding to or copying over the vector can
    // invalidate it. A missing key gives null.
    const Entry* find(const std::string& key) const {
        for (const Entry& e : entries)
            if (e.key == key) return &e;
        return nullptr;
    }
};
struct ConfigFile {
    std::vector<Section> sections;
    const Section* find(const std::string& name) const {
        for (const Section& s : sections)
            if (s.name == name) return &s;
        return nullptr;
    }
};

// Also strips '\r', so a file with CRLF line ends parses like one with LF. Text of blanks alone
// becomes empty, which the parser skips as a line and refuses as a key or value.
std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Parses the file, or returns the first problem as text.
std::variant<ConfigFile, std::string> parse_config(const fs::path& file) {
    std::ifstream in(file);
    if (!in) return "cannot open " + file.string();
    ConfigFile cfg;
    std::string raw;
    // The counter advances in the loop header, so blank lines, comments and headers that
    // `continue` are counted too and messages give the real line.
    for (int line = 1; std::getline(in, raw); ++line) {
        std::string where = file.filename().string() + ":" + std::to_string(line) + ": ";
        std::string text = trim(raw);
        if (text.empty() || text[0] == ';' || text[0] == '#') continue;
        if (text.front() == '[') {
            // A lone "[" fails the first test and "[]" the second, because a header needs at least
            // one character between its brackets.
            if (text.back() != ']' || text.size() < 3) return where + "bad section header";
            std::string name = text.substr(1, text.size() - 2);
            // Refusing duplicates here, and repeated keys below, means the first match returned by
            // find() is the sole one.
            if (cfg.find(name)) return where + "section [" + name + "] appears twice";
            cfg.sections.push_back({name, {}});
            continue;
        }
        if (cfg.sections.empty()) return where + "key outside any section";
        // Splits at the first '=', so further ones stay in the value: `a = b=c` gives key "a" and
        // value "b=c".
        size_t eq = text.find('=');
        if (eq == std::string::npos) return where + "no '=' in a key line";
        Entry e;
        e.key = trim(text.substr(0, eq));
        std::string value = trim(text.substr(eq + 1));
        if (e.key.empty() || value.empty()) return where + "empty key or value";
        if (value.front() == '"') {
            // Starts behind the opening quote. A backslash is dropped and the next character taken
            // literally, so `"a\"b"` yields a"b and an escaped quote does not end the string; \n
            // would yield a plain n.
            size_t i = 1;
            for (; i < value.size() && value[i] != '"'; ++i) {
                if (value[i] == '\\' && i + 1 < value.size()) ++i;
                e.value += value[i];
            }
            // Reaching the end means the closing quote is missing. Anything but blanks behind that
            // quote is refused as well, including a trailing comment.
            if (i >= value.size() || trim(value.substr(i + 1)) != "") return where + "bad string value";
            e.is_string = true;
        } else {
            e.value = value;
        }
        // Keys belong to the latest header; the check for an empty section list above makes back()
        // valid.
        Section& s = cfg.sections.back();
        if (s.find(e.key)) return where + "key " + e.key + " appears twice in [" + s.name + "]";
        s.entries.push_back(std::move(e));
    }
    return cfg;
}

// --- How the engine picks and locates its library. ---

using Features = std::set<std::string>;

// The [libraries] entry whose dot-separated tags are all features of the engine; the entry
// with the most tags wins (the first one on a tie).
std::optional<std::string> pick_library(const Section& libraries, const Features& features) {
    std::optional<std::string> best;
    // Starting at zero with a strict comparison keeps the first entry on a tie. For
    // TEMPLATE_DEBUG, "linux.debug" (2 tags) beats "linux" (1 tag) in either file order, while
    // "linux.editor" is out because one tag is not a feature.
    size_t best_tags = 0;
    for (const Entry& e : libraries.entries) {
        std::vector<std::string> tags;
        std::stringstream ss(e.key);
        for (std::string tag; std::getline(ss, tag, '.');) tags.push_back(tag);
        bool all = std::all_of(tags.begin(), tags.end(), [&](const std::string& t) { return features.count(t) > 0; });
        if (all && tags.size() > best_tags) {
            best = e.value;
            best_tags = tags.size();
        }
    }
    return best;
}

// res:// paths start at the project folder, relative paths at the .gdextension file's folder.
fs::path locate(const std::string& path, const fs::path& config_file, const fs::path& project) {
    const std::string res = "res://";
    // rfind with position 0 can match at the very start alone, which makes it a prefix test.
    // lexically_normal() resolves "." and ".." in the text without touching the disk, so results
    // compare as strings even for files that do not exist.
    if (path.rfind(res, 0) == 0) return (project / path.substr(res.size())).lexically_normal();
    fs::path p(path);
    if (p.is_absolute()) return p.lexically_normal();
    return (config_file.parent_path() / p).lexically_normal();
}

// Every engine has either "single" or "double" among its features, as its precision.
const Features TEMPLATE_DEBUG = {"linux", "x86_64", "debug", "template", "template_debug", "64", "single"};
const Features TEMPLATE_RELEASE = {"linux", "x86_64", "release", "template", "template_release", "64", "single"};
// The editor has "debug" but neither "template" nor "template_debug", so a key that uses those
// tags would not match it.
const Features EDITOR = {"linux", "x86_64", "debug", "editor", "64", "single"};

// The same engine kind built with double-precision floats.
Features in_double_precision(Features engine) {
    // The set is taken by value, so the shared constants keep their "single" tag.
    engine.erase("single");
    engine.insert("double");
    return engine;
}

// The engine kind that loads this build tree's variant.
const std::string THIS_KEY = CORVANE_ADDON_KEY;
// Any key other than "template_release" selects the debug template.
const Features& this_engine() { return THIS_KEY == "template_release" ? TEMPLATE_RELEASE : TEMPLATE_DEBUG; }

// --- Installing this build tree. ---

// Runs argv with stdout and stderr going to `log`; returns the exit status (-1 when it did not run).
int run(const std::vector<std::string>& argv, const fs::path& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The actions run in the order they were added: descriptor 1 is the log by now, and 2 becomes
    // a copy of it. Swapped, stderr would go to the test's own stdout. Sharing one open file also
    // shares the write offset, so neither stream overwrites the other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> args;
    // The pointers borrow the strings in `argv`, which outlive the spawn call; the cast is there
    // because posix_spawn takes non-const char pointers.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    // The argument array must end with a null pointer.
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so argv[0] has to be a path to the program. Failure comes
    // back as the return value, not through errno.
    int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    // A child killed by a signal has no exit status and is reported as -1, so it cannot pass for
    // success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Returns the bytes unchanged, or an empty string when the file cannot be opened; callers that
// need to tell the two apart must check for the file first.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Each test gets its own fresh install. SetUp runs in strict order: create the folder, install,
// parse, then look up [libraries]. A fatal assertion in it keeps the test body from running, so
// the bodies can use `config` and `libraries` unchecked.
class AddonInstall : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "corvane_addon_XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs a writable buffer, and `pattern` holds
        // the real folder name afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // Set only after the folder exists; until then it stays empty and TearDown removes
        // nothing.
        project = pattern;
        // The log lies inside the project folder, so TearDown also removes it when the install
        // fails.
        fs::path log = project / "install.log";
        int rc = run({CORVANE_CMAKE_COMMAND, "--install", CORVANE_BUILD_DIR, "--prefix", project.string()}, log);
        ASSERT_EQ(rc, 0) << "cmake --install failed:\n" << read_file(log);
        fs::remove(log);
        config_file = project / ADDON_DIR / CONFIG_FILE;
        ASSERT_TRUE(fs::is_regular_file(config_file)) << config_file.string() << " was not installed";
        auto parsed = parse_config(config_file);
        // The streamed operand is evaluated only on failure, when the variant does hold the error
        // text; on success std::get<std::string> would throw.
        ASSERT_TRUE(std::holds_alternative<ConfigFile>(parsed)) << std::get<std::string>(parsed);
        // Copied into the member before the lookup below, because `libraries` points into it and
        // `parsed` ends with this function.
        config = std::get<ConfigFile>(parsed);
        libraries = config.find("libraries");
        ASSERT_NE(libraries, nullptr) << "no [libraries] section";
    }
    void TearDown() override {
        // The error_code overload reports a failed removal without throwing, so cleanup cannot
        // fail a test.
        std::error_code ignored;
        if (!project.empty()) fs::remove_all(project, ignored);
    }

    std::optional<fs::path> library_for(const Features& engine) const {
        std::optional<std::string> entry = pick_library(*libraries, engine);
        if (!entry) return std::nullopt;
        return locate(*entry, config_file, project);
    }
    // Turns "no library" into plain text, so expected paths and refusals fit in one table and
    // failures print readably.
    std::string library_text(const Features& engine) const {
        std::optional<fs::path> p = library_for(engine);
        return p ? p->string() : "(none)";
    }

    fs::path project;  // the temporary project folder (install prefix, res://)
    fs::path config_file;
    ConfigFile config;
    // Points into `config.sections`; it must be looked up again if `config` is ever reassigned.
    const Section* libraries = nullptr;
};

TEST_F(AddonInstall, ConfigurationNamesTheEntryAndTheMinimumEngine) {
    const Section* conf = config.find("configuration");
    ASSERT_NE(conf, nullptr) << "no [configuration] section";
    const Entry* entry = conf->find("entry_symbol");
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->is_string);
    EXPECT_FALSE(entry->value.empty());
    const Entry* minimum = conf->find("compatibility_minimum");
    ASSERT_NE(minimum, nullptr);
    // The parser stores a bare 4.6 and a quoted "4.6" as the same text, so only this flag tells
    // them apart.
    EXPECT_TRUE(minimum->is_string);
    EXPECT_EQ(minimum->value, "4.6");
    for (const Section& s : config.sections)
        EXPECT_EQ(s.find("reloadable"), nullptr) << "the library does not support hot reload ([" << s.name << "])";
    for (const Entry& e : libraries->entries) EXPECT_TRUE(e.is_string) << e.key;
}

TEST_F(AddonInstall, EachEngineKindResolvesToItsVariant) {
    // The expected paths are compared as text and need no file behind them, which matters because
    // one build tree installs a single variant.
    const fs::path bin = project / ADDON_DIR / "bin";
    struct Case {
        const char* engine;
        Features features;
        std::string want;
    };
    const std::vector<Case> cases = {
        {"template_debug", TEMPLATE_DEBUG, (bin / library_file("template_debug")).string()},
        {"template_release", TEMPLATE_RELEASE, (bin / library_file("template_release")).string()},
        {"editor", EDITOR, (bin / library_file("template_debug")).string()},
        {"windows template_debug", {"windows", "x86_64", "debug", "template", "template_debug", "64", "single"}, "(none)"},
        {"linux arm64 template_release", {"linux", "arm64", "release", "template", "template_release", "64", "single"},
         "(none)"},
        // A double-precision engine must load no library: every value it passes has other sizes.
        {"double template_debug", in_double_precision(TEMPLATE_DEBUG), "(none)"},
        {"double template_release", in_double_precision(TEMPLATE_RELEASE), "(none)"},
        {"double editor", in_double_precision(EDITOR), "(none)"},
    };
    for (const Case& c : cases) EXPECT_EQ(library_text(c.features), c.want) << c.engine << " engine";
}

TEST_F(AddonInstall, InstalledLibraryIsThisBuild) {
    std::optional<fs::path> lib = library_for(this_engine());
    ASSERT_TRUE(lib) << "no [libraries] entry for a " << THIS_KEY << " engine";
    // Has to come before the byte comparison, since read_file() gives the same empty text for a
    // missing file as for an empty one.
    ASSERT_TRUE(fs::is_regular_file(*lib)) << lib->string() << " is named by the .gdextension file but was not installed";
    EXPECT_EQ(read_file(*lib), read_file(CORVANE_LIB_PATH)) << lib->string() << " differs from the built library";

    std::vector<std::string> installed;
    for (const fs::directory_entry& e : fs::directory_iterator(lib->parent_path()))
        installed.push_back(e.path().filename().string());
    // With one expected name the unspecified order of directory_iterator does not matter; a
    // leftover or second file in the folder fails the test.
    EXPECT_EQ(installed, std::vector<std::string>{library_file(THIS_KEY)}) << "one build tree installs one variant";
}

TEST_F(AddonInstall, EngineLoadsTheResolvedLibraryAndRegistersTheClass) {
    const Entry* entry = config.find("configuration") ? config.find("configuration")->find("entry_symbol") : nullptr;
    ASSERT_NE(entry, nullptr);
    std::optional<fs::path> lib = library_for(this_engine());
    ASSERT_TRUE(lib);

    host::EngineConfig engine_config;
    // The engine gets the same feature set that picked the library, so both steps describe one
    // engine kind.
    engine_config.features = this_engine();
    host::Engine engine(engine_config);
    ASSERT_TRUE(engine.load(lib->string(), entry->value.c_str())) << ::testing::PrintToString(engine.messages());
    engine.initialize_levels(gd::LEVEL_SCENE);
    const host::ClassRecord* cls = engine.find_class("CorvaneWorld");
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->parent, "RefCounted");
    // Pins the size of the registered interface: adding or removing a bound method means changing
    // this number too.
    EXPECT_EQ(cls->methods.size(), 18u);
    {
        // The inner scope destroys the object and the call result before unload(), so neither
        // outlives the library and the leak check below sees them released.
        host::Object world = engine.create("CorvaneWorld");
        ASSERT_TRUE(world);
        host::CallResult r = engine.call(world, "block_at", {host::Variant::from_int(1), host::Variant::from_int(1),
                                                             host::Variant::from_int(1)});
        EXPECT_EQ(r.error.error, gd::CALL_OK);
        EXPECT_EQ(r.value.as_int(), 0);
    }
    EXPECT_TRUE(engine.errors().empty());
    engine.unload();
    // Read after unload(), so faults and leaks from the shutdown itself count as well.
    EXPECT_TRUE(engine.faults().empty()) << ::testing::PrintToString(engine.faults());
    EXPECT_TRUE(engine.leaks().clean()) << engine.leaks().text();
}

}  // namespace
