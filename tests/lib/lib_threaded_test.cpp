// Calls from threads other than the engine's main thread.
#include "lib_support.h"

#include <thread>

namespace libtest {
namespace {

using OffThread = LibraryTest;

template <class Fn>
std::string on_other_thread(Fn fn) {
    host::StderrCapture capture;
    std::thread t(fn);
    t.join();
    return capture.text();
}

TEST_F(OffThread, VariantCallIsRefusedAtItsFirstEngineValue) {
    Caller(engine, world, Family::Pointer)("take_dirty_regions");
    host::CallResult r;
    std::string err = on_other_thread([&] { r = engine.call(world, "set_block", {I(3), I(3), I(3), I(7)}); });
    EXPECT_EQ(r.error.error, 1337);
    EXPECT_EQ(r.error.argument, 0);
    EXPECT_EQ(r.error.expected, 0);
    EXPECT_FALSE(err.empty()) << "printed on standard error";
    EXPECT_TRUE(engine.errors().empty()) << "the engine's printing is not used off the main thread: "
                                         << ::testing::PrintToString(printed(engine));
    EXPECT_TRUE(engine.off_thread_calls().empty()) << "no engine function ran on the other thread: "
                                                   << engine.off_thread_calls().front().name;
    Caller call(engine, world, Family::Variant);
    EXPECT_EQ(call("block_at", {I(3), I(3), I(3)}).as_int(), 0) << "the method never ran";
    EXPECT_TRUE(call("take_dirty_regions").as_int32s().empty());
    EXPECT_TRUE(call("set_block", {I(3), I(3), I(3), I(7)}).as_bool()) << "the instance stays usable";
}

TEST_F(OffThread, PointerCallWithAnEngineResultFailsAfterTheMethodRan) {
    Variant slot;
    std::string err = on_other_thread([&] {
        slot = engine.ptrcall(world, "take_dirty_regions", {}, Variant::from_int32s({-7}));
    });
    EXPECT_EQ(slot.as_int32s(), std::vector<int32_t>{-7}) << "the result slot stays as it was";
    EXPECT_FALSE(err.empty());
    EXPECT_TRUE(engine.errors().empty());
    EXPECT_TRUE(engine.off_thread_calls().empty()) << engine.off_thread_calls().front().name;
    // The method's change stays: the dirty list was taken.
    EXPECT_TRUE(Caller(engine, world, Family::Pointer)("take_dirty_regions").as_int32s().empty());
}

// The engine may load the library and run the Core level on a loader thread; the Servers step
// makes the thread that calls it the main thread for every later call.
TEST(OffThreadStartup, ServersStepMovesTheMainThread) {
    Engine engine;
    bool ok = false;
    std::thread t([&] {
        ok = load_library(engine);
        if (ok) engine.initialize(gd::LEVEL_CORE);
    });
    t.join();
    ASSERT_TRUE(ok);
    ASSERT_NE(engine.find_class(CLASS), nullptr);
    engine.clear_off_thread_calls();  // the loader thread is not the stand-in's main thread
    engine.initialize(gd::LEVEL_SERVERS);
    engine.initialize(gd::LEVEL_SCENE);
    {
        Object w = engine.create(CLASS);
        Caller call(engine, w, Family::Variant);
        EXPECT_TRUE(call("set_block", {I(4), I(4), I(4), I(19)}).as_bool());
        EXPECT_EQ(call("take_dirty_regions").as_int32s().size(), 64u);
    }
    EXPECT_TRUE(engine.errors().empty()) << ::testing::PrintToString(printed(engine));
    engine.unload();
    expect_clean_engine(engine);
}

}  // namespace
}  // namespace libtest
