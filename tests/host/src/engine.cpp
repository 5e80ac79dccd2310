// The stand-in engine: state, objects, library loading, instance creation and method calls.
#include "internal.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace host {

namespace detail {

namespace {

// Loads an extension library with dlopen, hands its entry a lookup function, drives its init
// levels, then creates instances of the classes it registered and calls their methods. Interface
// functions the library calls open an Entry, which takes the store mutex and logs the call in the
// current EngineState. g_state points into the one Engine that may exist; live records, faults and
// memory blocks sit in store(), which outlasts it and tells engines apart by generation. The order
// is construct, load, initialize, use, unload. Test misuse throws HarnessError, while a broken
// contract is noted with fault().
EngineState* g_state = nullptr;

// Each row holds a class and its parent. Object has an empty parent rather than a null one, so
// engine_parent can tell the root (empty string) from an unknown name (nullptr).
const char* const ENGINE_CLASSES[][2] = {
    {"Object", ""}, {"RefCounted", "Object"}, {"Resource", "RefCounted"}, {"Node", "Object"},
    {"Node3D", "Node"}, {"Engine", "Object"}, {"OS", "Object"},
};

const char* engine_parent(std::string_view cls) {
    for (auto& c : ENGINE_CLASSES)
        if (cls == c[0]) return c[1];
    return nullptr;
}

void call_extension_reference(ObjRec* o, bool up) {
    if (o->ext && o->instance) {
        auto fn = up ? o->ext->info.reference_func : o->ext->info.unreference_func;
        if (fn) fn(o->instance);
    }
    // Bindings get 1 for a reference and 0 for an unreference. The callback's return value is
    // dropped, so a binding cannot keep the object alive here.
    for (auto& b : o->bindings)
        if (b.callbacks.reference_callback) b.callbacks.reference_callback(b.token, b.binding, up ? 1 : 0);
}

// The order matters: the instance must still exist to receive both notifications, the bindings are
// released after the extension instance, and the record goes last because the free callbacks are
// still handed its address.
void object_delete(ObjRec* o) {
    object_notify(o, 1, true);  // PREDELETE
    object_notify(o, 3, true);  // PREDELETE_CLEANUP
    if (o->ext && o->ext->info.free_instance_func) o->ext->info.free_instance_func(o->ext->info.class_userdata, o->instance);
    for (auto& b : o->bindings)
        if (b.callbacks.free_callback) b.callbacks.free_callback(b.token, o, b.binding);
    delete o;
}

// Engine-side bodies of the engine methods the stand-in offers.
void is_editor_hint(ObjRec*, const void* const*, void* r_ret) {
    *static_cast<uint8_t*>(r_ret) = g_state && g_state->config.editor_hint ? 1 : 0;
}
void has_feature(ObjRec*, const void* const* args, void* r_ret) {
    StringRec* s = string_in(args[0], "OS.has_feature");
    *static_cast<uint8_t*>(r_ret) = s && g_state && g_state->config.features.count(s->text) ? 1 : 0;
}
void notification(ObjRec* self, const void* const* args, void*) {
    int64_t what;
    // Pointer calls carry INT as an 8-byte int64 and BOOL as one byte, so the code is copied as 8
    // bytes and then narrowed to 32 bits for object_notify.
    std::memcpy(&what, args[0], 8);
    bool reversed = *static_cast<const uint8_t*>(args[1]) != 0;
    object_notify(self, int32_t(what), reversed);
}

}  // namespace

EngineState* engine_state() { return g_state; }
void set_engine_state(EngineState* s) { g_state = s; }

// Unregistered records are skipped but stay in the list, so a name can be registered again while
// old pointers such as ObjRec::ext still lead to an existing record.
ClassRecord* EngineState::find_class(std::string_view name) {
    for (auto& c : classes)
        if (!c->unregistered && c->name == name) return c.get();
    return nullptr;
}

// The method may be declared on an ancestor: asking for "notification" on "Node" finds the entry
// of "Object" because inherits("Node", "Object") holds.
const EngineMethod* EngineState::find_method(std::string_view cls, std::string_view name) const {
    for (auto& m : methods)
        if (m->name == name && inherits(cls, m->class_name)) return m.get();
    return nullptr;
}

bool EngineState::is_engine_class(std::string_view name) const { return engine_parent(name) != nullptr; }

// Walks from cls towards the root, through the built-in table first and the registered classes
// second. For a registered class with parent Node3D the steps are that class, Node3D, Node, Object
// and then the empty string, which ends the loop with false. An unknown name also gives false, and
// a class counts as inheriting from itself.
bool EngineState::inherits(std::string_view cls, std::string_view base) const {
    std::string c(cls);
    // The cap of 64 steps ends the walk even if the parent names were to form a cycle.
    for (int guard = 0; guard < 64 && !c.empty(); ++guard) {
        if (c == base) return true;
        if (const char* p = engine_parent(c)) {
            c = p;
            continue;
        }
        const ClassRecord* found = nullptr;
        for (auto& r : classes)
            if (!r->unregistered && r->name == c) found = r.get();
        if (!found) return false;
        c = found->parent;
    }
    return false;
}

void EngineState::message(std::string text) {
    // The text is echoed before it is moved into the list; after the move it could no longer be
    // printed.
    if (std::getenv("CORVANE_HOST_ECHO")) std::fprintf(stderr, "ENGINE ERROR: %s\n", text.c_str());
    messages.push_back(std::move(text));
}

void install_engine_methods(EngineState& s) {
    // The parameter count is taken from args, so required can be smaller: notification has two
    // parameters and needs one. A method added here may have at most four parameters, because
    // call_engine_method has four argument slots.
    auto add = [&](const char* cls, const char* name, int64_t hash, bool is_const, std::vector<int32_t> args,
                   int required, int32_t ret, void (*fn)(ObjRec*, const void* const*, void*)) {
        auto m = std::make_unique<EngineMethod>();
        m->class_name = cls;
        m->name = name;
        m->hash = hash;
        m->is_const = is_const;
        m->argc = int(args.size());
        m->required = required;
        m->arg_types = std::move(args);
        m->return_type = ret;
        m->ptrcall = fn;
        // The list holds pointers to separately allocated methods, so the address that
        // classdb_get_method_bind gives out stays valid when more are added.
        s.methods.push_back(std::move(m));
    };
    add("Engine", "is_editor_hint", 36873697, true, {}, 0, BOOL, &is_editor_hint);
    add("OS", "has_feature", 3927539163, true, {STRING}, 1, BOOL, &has_feature);
    add("Object", "notification", 4023243586, false, {INT, BOOL}, 1, NIL, &notification);
}

// The address is looked up among the known records before it is used as an object, so a stale or
// foreign pointer becomes a recorded fault and a null result instead of a bad read.
ObjRec* object_in(const void* obj, const char* what) {
    Rec* r = find_rec(obj);
    if (!r || r->kind != Kind::Object) {
        fault(std::string(what) + ": not a live Object pointer");
        return nullptr;
    }
    return static_cast<ObjRec*>(r);
}

ObjRec* new_object(std::string engine_class, bool refcounted) {
    auto* o = new ObjRec;
    o->engine_class = std::move(engine_class);
    o->refcounted = refcounted;
    // The id counter lives in the store and not in the engine, so ids go on rising from one Engine
    // to the next.
    o->id = store().next_object_id++;
    return o;
}

void object_reference(ObjRec* o) {
    if (!o->refcounted) return;
    // A new object's first reference adopts the count it was created with instead of adding to it,
    // which is why the count ends where it began.
    if (o->init_ref_pending) {
        // The first reference: count 1 -> 2 -> 1, with both callbacks, as the engine's init_ref.
        o->init_ref_pending = false;
        ++o->refcount;
        call_extension_reference(o, true);
        --o->refcount;
        call_extension_reference(o, false);
        return;
    }
    // Callbacks fire near the bottom of the range: going from 1 to 2 reports a reference, going
    // from 2 to 3 does not.
    if (++o->refcount <= 2) call_extension_reference(o, true);
}

// Mirrors object_reference: 3 to 2 is silent, 2 to 1 calls the callbacks, and 1 to 0 calls them
// and then deletes the object, so o must not be used afterwards. Objects that are not refcounted
// are left alone.
void object_unreference(ObjRec* o) {
    if (!o->refcounted) return;
    int64_t now = --o->refcount;
    if (now <= 1) call_extension_reference(o, false);
    if (now == 0) object_delete(o);
}

void object_notify(ObjRec* o, int32_t what, bool reversed) {
    // The record is made before the extension is told, so the host's list has the notification
    // even when no instance or notification function is attached.
    o->notifications.push_back({what, reversed});
    if (o->ext && o->instance && o->ext->info.notification_func)
        o->ext->info.notification_func(o->instance, what, reversed ? 1 : 0);
}

// Holds the store mutex for as long as the Entry lives, which covers the whole interface function,
// and makes name the current function. Entries nest when an extension callback calls back into the
// interface, so the previous name is kept for the destructor. The same thread then locks again,
// which the mutex has to allow.
Entry::Entry(const char* name) : lock_(store().mu), previous_(current_function()) {
    current_function() = name;
    EngineState* s = g_state;
    if (!s) return;
    ++s->call_counts[name];
    if (std::this_thread::get_id() != s->main_thread) s->off_thread.push_back({name, std::this_thread::get_id()});
    // Interface calls made by the hook itself are still counted, but in_hook keeps them from
    // starting the hook again and recursing without end.
    if (s->hook && !s->in_hook) {
        s->in_hook = true;
        const char* saved = current_function();
        current_function() = nullptr;  // the hook's own values are the host's
        s->hook(name);
        current_function() = saved;
        s->in_hook = false;
    }
}

Entry::~Entry() { current_function() = previous_; }

}  // namespace detail

using namespace detail;

namespace {

FnPtr get_proc_address_impl(const char* name) { return lookup_interface(name); }

std::string version_text(const EngineConfig& c) {
    std::string v = "v" + std::to_string(c.major) + "." + std::to_string(c.minor);
    // A zero patch is left out: 4, 3, 0 with "stable" and "official" gives v4.3.stable.official,
    // and patch 1 gives v4.3.1.stable.official.
    if (c.patch) v += "." + std::to_string(c.patch);
    return v + "." + c.status + "." + c.build;
}

}  // namespace

std::string EngineConfig::version_tag() const { return version_text(*this); }

const MethodRecord* ClassRecord::method(std::string_view n) const {
    for (auto& m : methods)
        if (m.name == n) return &m;
    return nullptr;
}

std::string LeakReport::text() const {
    std::ostringstream os;
    os << values << " live engine values, " << memory_blocks << " live memory blocks";
    for (auto& d : details) os << "\n  " << d;
    return os.str();
}

// ---- Object

Object::Object(const Object& other) : obj_(other.obj_) {
    if (!obj_) return;
    Lock l(store().mu);
    // Both handles hold the same pointer, but the reference is added just when the object is still
    // live; a dead one is reported as a fault instead.
    if (ObjRec* o = object_in(obj_, "Object copy")) object_reference(o);
}
Object::Object(Object&& other) noexcept : obj_(other.obj_) { other.obj_ = nullptr; }
// The parameter is taken by value, so it has already been copied or moved. Swapping hands the old
// pointer to it, and its destructor drops the old reference, which also makes self-assignment
// work.
Object& Object::operator=(Object other) noexcept {
    std::swap(obj_, other.obj_);
    return *this;
}
Object::~Object() { reset(); }

// Gives back the reference and clears the pointer, so a second reset or the destructor does
// nothing. For an object without refcounting no reference is dropped and the object stays alive.
void Object::reset() {
    if (!obj_) return;
    Lock l(store().mu);
    if (ObjRec* o = object_in(obj_, "Object release")) object_unreference(o);
    obj_ = nullptr;
}

// Wraps a raw pointer and takes a reference. On a new refcounted object that is the pending first
// one, so the count does not grow; a later take of the same object adds one. A pointer that is not
// a live object gives an empty handle and a fault.
Object Object::take(void* obj) {
    Lock l(store().mu);
    Object r;
    ObjRec* o = object_in(obj, "Object::take");
    if (!o) return r;
    object_reference(o);
    r.obj_ = obj;
    return r;
}

static ObjRec* live_object(void* obj) {
    ObjRec* o = obj ? static_cast<ObjRec*>(find_rec(obj)) : nullptr;
    if (!o || o->kind != Kind::Object) throw HarnessError("Object handle without a live object");
    return o;
}

void* Object::instance() const {
    Lock l(store().mu);
    return live_object(obj_)->instance;
}
std::string Object::class_name() const {
    Lock l(store().mu);
    ObjRec* o = live_object(obj_);
    return o->ext ? o->ext->name : o->engine_class;
}
std::vector<Notification> Object::notifications() const {
    Lock l(store().mu);
    return live_object(obj_)->notifications;
}
int64_t Object::reference_count() const {
    Lock l(store().mu);
    return live_object(obj_)->refcount;
}

// ---- Engine

struct Engine::Impl {
    EngineState s;
};

Engine::Engine(EngineConfig config) : impl_(std::make_unique<Impl>()) {
    Lock l(store().mu);
    if (g_state) throw HarnessError("only one host::Engine may exist at a time");
    EngineState& s = impl_->s;
    s.config = std::move(config);
    s.main_thread = std::this_thread::get_id();
    // Records and blocks carry the generation they were made in, so leaks() can pass over what an
    // earlier Engine left in the shared store.
    s.generation = ++store().generation;
    store().faults.clear();
    s.legacy_string = s.config.engine_name + " v4.0.stable.official";
    // The record keeps a pointer into legacy_string, so that string must not change while a
    // library may still read it. A later change of engine_name in the config does not reach it.
    s.legacy = {4, 0, 0, s.legacy_string.c_str()};
    {
        // The singletons are the engine's own objects, and leaks() skips both internal records and
        // singletons.
        InternalScope internal;
        s.engine_singleton = new_object("Engine", false);
        s.os_singleton = new_object("OS", false);
        s.engine_singleton->singleton = s.os_singleton->singleton = true;
    }
    install_engine_methods(s);
    g_state = &s;
}

Engine::~Engine() {
    // The library must be unloaded while g_state is still set, because its deinitialize callbacks
    // call interface functions that read it.
    unload();
    Lock l(store().mu);
    EngineState& s = impl_->s;
    for (const Rec* r : store().live) {
        if (r->kind != Kind::Object) continue;
        ObjRec* o = const_cast<ObjRec*>(static_cast<const ObjRec*>(r));
        if (o->ext && o->generation == s.generation) {
            fault("an instance of " + o->ext->name + " was still alive when the engine shut down");
            // The class record and the library code behind it are going away, so the link is cut
            // to keep a later release of a surviving handle from calling into either.
            o->ext = nullptr;
        }
    }
    delete s.engine_singleton;
    delete s.os_singleton;
    g_state = nullptr;
}

EngineConfig& Engine::config() { return impl_->s.config; }

// With fresh_copy the library is opened under a new temporary path. The dynamic loader can hand
// back an already mapped library for a known path, with its static variables as they were; a new
// path gives them their initial values. A library that cannot be opened, lacks the entry or
// refuses returns false with a message, while failures of the copy itself throw.
bool Engine::load(const std::string& path, const char* entry_symbol, bool fresh_copy) {
    EngineState& s = impl_->s;
    if (s.dl) throw HarnessError("a library is already loaded");
    std::string open_path = path;
    if (fresh_copy) {
        char tmpl[] = "/tmp/corvane_host_XXXXXX.so";
        // The 3 is the length of the ".so" suffix that mkstemps must leave in place behind the six
        // replaced characters.
        int fd = mkstemps(tmpl, 3);
        if (fd < 0) throw HarnessError("cannot create a temporary copy of " + path);
        std::ifstream in(path, std::ios::binary);
        std::ostringstream data;
        data << in.rdbuf();
        std::string bytes = data.str();
        if (write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) {
            close(fd);
            throw HarnessError("cannot write a temporary copy of " + path);
        }
        close(fd);
        s.temp_copy = open_path = tmpl;
    }
    void* dl = dlopen(open_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!dl) {
        const char* err = dlerror();
        s.message("Can't open dynamic library: " + path + ". Error: " + (err ? err : "?"));
        return false;
    }
    auto entry = reinterpret_cast<abi::EntryFn>(dlsym(dl, entry_symbol));
    if (!entry) {
        s.message(std::string("GDExtension entry point '") + entry_symbol + "' not found in library " + path + ".");
        dlclose(dl);
        return false;
    }
    // Filling the record with a chosen byte lets a test see which fields the entry left unwritten.
    std::memset(&s.init_record, s.init_pattern, sizeof s.init_record);
    // In legacy mode the first argument is the address of a version record cast to the function
    // type, so the library has to recognise it as data before calling it.
    abi::GetProcAddress gpa = s.config.legacy_4_0 ? reinterpret_cast<abi::GetProcAddress>(&s.legacy)
                                                   : &get_proc_address_impl;
    bool ok = entry(gpa, &s.library_token, &s.init_record) != 0;
    if (!ok) {
        s.message(std::string("GDExtension initialization function '") + entry_symbol + "' returned an error.");
        dlclose(dl);
        return false;
    }
    // The handle is stored after the entry has succeeded, so loaded() stays false while the entry
    // runs and after each failed attempt.
    s.dl = dl;
    s.loaded_path = path;
    s.entry_ok = true;
    return true;
}

bool Engine::loaded() const { return impl_->s.dl != nullptr; }
void Engine::set_init_record_pattern(uint8_t byte) { impl_->s.init_pattern = byte; }
const abi::InitRecord& Engine::init_record() const { return impl_->s.init_record; }
void* Engine::library_handle() const { return &impl_->s.library_token; }
void* Engine::symbol(const char* name) const { return impl_->s.dl ? dlsym(impl_->s.dl, name) : nullptr; }

void Engine::initialize(int32_t level) {
    EngineState& s = impl_->s;
    if (!s.entry_ok) throw HarnessError("initialize() without a loaded library");
    if (!s.init_record.initialize) throw HarnessError("the library gave no initialize callback");
    s.init_record.initialize(s.init_record.userdata, level);
    // The level is noted after the callback returns, so the list holds levels whose initialize has
    // finished.
    s.levels.push_back(level);
}

void Engine::initialize_levels(int32_t up_to) {
    for (int32_t l = 0; l <= up_to; ++l) initialize(l);
}

void Engine::deinitialize(int32_t level) {
    EngineState& s = impl_->s;
    if (!s.entry_ok) throw HarnessError("deinitialize() without a loaded library");
    if (!s.init_record.deinitialize) throw HarnessError("the library gave no deinitialize callback");
    s.init_record.deinitialize(s.init_record.userdata, level);
    // One occurrence is erased, so a level initialized twice needs two calls. The callback also
    // runs for a level that is not in the list.
    auto it = std::find(s.levels.begin(), s.levels.end(), level);
    if (it != s.levels.end()) s.levels.erase(it);
}

void Engine::deinitialize_all() {
    // Works on a copy because deinitialize erases from the original list. Sorting through reverse
    // iterators gives descending order, so levels 0, 1, 2 are taken down as 2, 1, 0.
    std::vector<int32_t> levels = impl_->s.levels;
    std::sort(levels.rbegin(), levels.rend());
    for (int32_t l : levels) deinitialize(l);
}

std::vector<int32_t> Engine::initialized_levels() const { return impl_->s.levels; }

// The levels must be taken down before dlclose, since their callbacks are code inside the library.
// Without a loaded library nothing happens, so a second call is harmless.
void Engine::unload() {
    EngineState& s = impl_->s;
    if (!s.dl) return;
    deinitialize_all();
    dlclose(s.dl);
    s.dl = nullptr;
    s.entry_ok = false;
    if (!s.temp_copy.empty()) {
        std::remove(s.temp_copy.c_str());
        s.temp_copy.clear();
    }
}

const ClassRecord* Engine::find_class(std::string_view name) const {
    Lock l(store().mu);
    return impl_->s.find_class(name);
}
std::vector<std::string> Engine::registration_log() const {
    Lock l(store().mu);
    return impl_->s.registration_log;
}
std::vector<std::string> Engine::unregistration_log() const {
    Lock l(store().mu);
    return impl_->s.unregistration_log;
}

// The extension builds the object itself by calling back into the interface, and the mutex is not
// held here during that callback. The handle returned takes the first reference.
Object Engine::create(std::string_view class_name, bool notify) {
    const ClassRecord* c = find_class(class_name);
    if (!c) throw HarnessError("create(): class " + std::string(class_name) + " is not registered");
    if (!c->info.create_instance_func) throw HarnessError("create(): class has no create_instance_func");
    void* obj = c->info.create_instance_func(c->info.class_userdata, notify ? 1 : 0);
    Lock l(store().mu);
    ObjRec* o = object_in(obj, "create_instance_func result");
    if (!o) return {};
    // The object must have been tied to this class through object_set_instance before the create
    // function returned.
    if (o->ext != c) fault("create_instance_func returned an object without its " + c->name + " instance");
    return Object::take(obj);
}

const MethodRecord& Engine::method(std::string_view class_name, std::string_view name) const {
    const ClassRecord* c = find_class(class_name);
    const MethodRecord* m = c ? c->method(name) : nullptr;
    if (!m) throw HarnessError("no method " + std::string(class_name) + "::" + std::string(name));
    return *m;
}

// Resolves the method by the object's own extension class, so a method registered on an extension
// parent is not found. The mutex is released before the caller runs the method.
static const MethodRecord& method_of(const Engine& e, const Object& obj, std::string_view name, void*& instance) {
    Lock l(store().mu);
    ObjRec* o = live_object(obj.ptr());
    if (!o->ext) throw HarnessError("object has no extension instance");
    instance = o->instance;
    return e.method(o->ext->name, name);
}

CallResult Engine::call(const Object& obj, std::string_view name, const std::vector<Variant>& args,
                        abi::CallError preset) {
    void* instance;
    const MethodRecord& m = method_of(*this, obj, name, instance);
    std::vector<const void*> ptrs;
    for (const Variant& a : args) ptrs.push_back(a.raw());
    abi::RawVariant ret;
    variant_nil(&ret);
    CallResult r;
    // The caller picks the starting error value, so a test can tell a method that writes the error
    // from one that leaves it alone.
    r.error = preset;
    m.call_func(m.userdata, instance, ptrs.data(), abi::Int(args.size()), &ret, &r.error);
    Lock l(store().mu);
    // The result is checked before it is adopted; a broken one is replaced by nil so that the host
    // does not take ownership of garbage bits.
    if (!variant_valid(&ret, "variant call result")) variant_nil(&ret);
    r.value = Variant::adopt(ret);
    // The callee borrows its arguments, so they must still be valid afterwards. The result is
    // ignored here because the check is made for what it reports.
    for (const Variant& a : args) variant_valid(a.raw(), "variant call argument after the call");
    return r;
}

Variant Engine::ptrcall(const Object& obj, std::string_view name, const std::vector<Variant>& args,
                        std::optional<Variant> initial_return) {
    void* instance;
    const MethodRecord& m = method_of(*this, obj, name, instance);
    // A pointer call has no way to report a wrong argument, so count and types are checked first
    // and a mismatch throws before the method runs.
    if (args.size() != m.arguments.size())
        throw HarnessError("ptrcall " + m.name + ": " + std::to_string(args.size()) + " arguments for " +
                           std::to_string(m.arguments.size()) + " parameters (the engine would use a variant call)");
    std::vector<const void*> ptrs;
    for (size_t i = 0; i < args.size(); ++i) {
        int32_t declared = m.arguments[i].info.type;
        // A parameter declared NIL takes any Variant and gets a pointer to the whole Variant; a
        // typed one, such as INT, gets a pointer to the bare value inside.
        if (declared == abi::NIL) {
            ptrs.push_back(args[i].raw());
            continue;
        }
        if (args[i].type() != declared)
            throw HarnessError("ptrcall " + m.name + ": argument " + std::to_string(i) + " is " + type_name(args[i].type()) +
                               ", declared " + type_name(declared) + " (the engine would use a variant call)");
        ptrs.push_back(args[i].value_ptr());
    }
    constexpr uint32_t NIL_IS_VARIANT = 1u << 17;
    Variant slot;
    void* r_ret = nullptr;
    bool untyped_void = false;
    if (m.has_return) {
        int32_t t = m.return_info.type;
        slot = initial_return ? *initial_return : Variant::default_of(t);
        // A NIL return without the flag means no result at all. The method still gets a real
        // address, so that a stray write into the 16 payload bytes can be seen after the call.
        if (t == abi::NIL && !(m.return_info.usage & NIL_IS_VARIANT)) {
            untyped_void = true;
            r_ret = slot.raw()->payload;
        } else {
            r_ret = t == abi::NIL ? static_cast<void*>(slot.raw()) : slot.value_ptr();
        }
    }
    m.ptrcall_func(m.userdata, instance, ptrs.data(), r_ret);
    Lock l(store().mu);
    if (untyped_void) {
        static const uint8_t zero[16] = {};
        if (std::memcmp(slot.raw()->payload, zero, 16) != 0) {
            fault("ptrcall " + m.name + ": wrote into the return slot of a method without result");
            variant_nil(slot.raw());
        }
    } else if (!variant_valid(slot.raw(), "ptrcall return slot")) {
        variant_nil(slot.raw());
    }
    for (const Variant& a : args) variant_valid(a.raw(), "ptrcall argument after the call");
    return slot;
}

void Engine::ptrcall_raw(const Object& obj, std::string_view name, const void* const* args, void* r_ret) {
    void* instance;
    const MethodRecord& m = method_of(*this, obj, name, instance);
    // Nothing is checked or initialized on this path: the caller must supply argument and return
    // slots in the layout the method was registered with.
    m.ptrcall_func(m.userdata, instance, args, r_ret);
}

std::vector<ErrorRecord> Engine::errors() const {
    Lock l(store().mu);
    return impl_->s.errors;
}
void Engine::clear_errors() {
    Lock l(store().mu);
    impl_->s.errors.clear();
}
std::vector<std::string> Engine::messages() const {
    Lock l(store().mu);
    return impl_->s.messages;
}
std::vector<std::string> Engine::faults() const {
    Lock l(store().mu);
    return store().faults;
}
void Engine::clear_faults() {
    Lock l(store().mu);
    store().faults.clear();
}
std::vector<Lookup> Engine::lookups() const {
    Lock l(store().mu);
    return impl_->s.lookups;
}

LeakReport Engine::leaks() const {
    Lock l(store().mu);
    LeakReport r;
    uint64_t gen = impl_->s.generation;
    for (const Rec* rec : store().live) {
        // Static names and singletons are meant to live on, and internal records belong to the
        // host, so none of them counts as a leak.
        if (rec->generation != gen || rec->internal) continue;
        if (rec->kind == Kind::StringName && static_cast<const NameRec*>(rec)->is_static) continue;
        if (rec->kind == Kind::Object && static_cast<const ObjRec*>(rec)->singleton) continue;
        ++r.values;
        // Descriptions stop at 20, shared between values and memory blocks, while the two counters
        // go on: 30 leaked strings give values 30 and 20 lines.
        if (r.details.size() < 20) {
            std::string d = std::string(kind_name(rec->kind)) + " created by " + rec->creator;
            if (rec->kind == Kind::String) d += ": \"" + static_cast<const StringRec*>(rec)->text + "\"";
            if (rec->kind == Kind::StringName) d += ": &\"" + static_cast<const NameRec*>(rec)->text + "\"";
            if (rec->kind == Kind::Packed) d += std::string(": ") + type_name(static_cast<const PackedRec*>(rec)->type);
            if (rec->kind == Kind::Object) d += ": " + static_cast<const ObjRec*>(rec)->engine_class;
            r.details.push_back(d);
        }
    }
    // Each block entry maps the user pointer to its size and the generation it was allocated in.
    for (auto& [p, info] : store().blocks)
        if (info.second == gen) {
            ++r.memory_blocks;
            if (r.details.size() < 20) r.details.push_back("memory block of " + std::to_string(info.first) + " bytes");
        }
    return r;
}

uint64_t Engine::call_count(std::string_view fn) const {
    Lock l(store().mu);
    // Entries are compared by text and summed, so the result is right even if the same name occurs
    // under more than one key.
    uint64_t n = 0;
    for (auto& [name, count] : impl_->s.call_counts)
        if (name == fn) n += count;
    return n;
}

std::map<std::string, uint64_t> Engine::call_counts() const {
    Lock l(store().mu);
    return {impl_->s.call_counts.begin(), impl_->s.call_counts.end()};
}

std::vector<InterfaceCall> Engine::off_thread_calls() const {
    Lock l(store().mu);
    return impl_->s.off_thread;
}
void Engine::clear_off_thread_calls() {
    Lock l(store().mu);
    impl_->s.off_thread.clear();
}
std::thread::id Engine::main_thread() const { return impl_->s.main_thread; }

void Engine::set_interface_hook(std::function<void(std::string_view)> hook) {
    Lock l(store().mu);
    // The hook runs at the start of interface calls, on the calling thread and with the store
    // mutex held, so it must not wait for another thread that needs the interface.
    impl_->s.hook = std::move(hook);
}

abi::GetProcAddress Engine::get_proc_address() { return &get_proc_address_impl; }

// ---- helpers

StderrCapture::StderrCapture() {
    // Text already buffered belongs to the old stderr and has to leave before descriptor 2 is
    // redirected.
    std::fflush(stderr);
    char tmpl[] = "/tmp/corvane_stderr_XXXXXX";
    file_ = mkstemp(tmpl);
    if (file_ < 0) throw HarnessError("cannot create a stderr capture file");
    // The name is removed at once, and the open descriptor keeps the file alive until text()
    // closes it, so nothing stays in /tmp.
    unlink(tmpl);
    saved_ = dup(2);
    dup2(file_, 2);
}

StderrCapture::~StderrCapture() { text(); }

// Ends the capture on the first call, restores the old stderr and keeps the text; later calls and
// the destructor just get the stored copy.
std::string StderrCapture::text() {
    if (done_) return text_;
    done_ = true;
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    // The writes left the shared file offset at the end, so it has to go back to the start before
    // reading.
    lseek(file_, 0, SEEK_SET);
    char buf[4096];
    ssize_t n;
    while ((n = read(file_, buf, sizeof buf)) > 0) text_.append(buf, size_t(n));
    close(file_);
    return text_;
}

int run_in_child(const std::function<int()>& fn) {
    // The child inherits unflushed stdio buffers, and without this flush the same text could be
    // written by both processes.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) throw HarnessError("fork failed");
    if (pid == 0) {
        int code = 100;
        try {
            code = fn();
        } catch (...) {
            // An exception must not unwind into the child's copy of the test runner, so it becomes
            // exit code 101.
            code = 101;
        }
        std::fflush(nullptr);
        // Leaves without running atexit handlers or static destructors, which belong to the
        // parent; hence the explicit flush above.
        _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // Follows the shell convention: a child killed by SIGABRT (6) gives 134 and one killed by
    // SIGSEGV (11) gives 139.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace host
