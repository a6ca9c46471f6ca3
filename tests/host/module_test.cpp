// The module file as the host sees it, loaded through the stand-in host.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "filter/filter_instance.h"
#include "standin/filter_server.h"
#include "standin/module_loader.h"
#include "tests/support/frames.h"
#include "tests/support/loaded_module.h"

namespace qor::standin {
namespace {

using filter::FilterInstance;

using testing::fieldsOf;

// The tests here share the module that loadedModule returns instead of loading one each, so a test
// must not leave anything behind in it that another would notice.
const LoadedModule& module() { return testing::loadedModule(); }

TEST(ModuleHeader, WordsAndServerTableReadAsTabled) {
    const ModuleHeader& header = module().header();
    EXPECT_EQ(header.magic, 0x04121994u);
    EXPECT_EQ(header.version, 2u);
    EXPECT_EQ(header.hostInterface, 0x300u);
    ASSERT_NE(header.startup, nullptr);
    ASSERT_NE(header.shutdown, nullptr);
    EXPECT_EQ(module().startupResult(), 4);
    const ServerEntry* servers = header.servers;
    EXPECT_STREQ(servers[0].className, "ImageFilterHandler");
    EXPECT_STREQ(servers[0].serverName, "Qor_ImageProc");
    EXPECT_NE(servers[0].activate, nullptr);
    EXPECT_STREQ(servers[1].className, "ImageFilterInterface");
    EXPECT_STREQ(servers[1].serverName, "Qor_ImageProc");
    EXPECT_NE(servers[1].activate, nullptr);
    // An entry with three nulls ends the table. The header gives no count of servers, so this
    // entry must stay last when servers are added.
    EXPECT_EQ(servers[2].className, nullptr);
    EXPECT_EQ(servers[2].serverName, nullptr);
    EXPECT_EQ(servers[2].activate, nullptr);
    // The class name exists in the table, but a lookup must match both names, so a known class
    // under another server name gives null.
    EXPECT_EQ(module().findServer("ImageFilterHandler", "Other"), nullptr);
}

TEST(ActivateFilter, RefusesEveryVersionButTwoAndTouchesNothing) {
    ActivateFunction activate = module().requireServer(kFilterClass, kServerName);
    for (int32_t version : {1, 3, 0, -2}) {
        SCOPED_TRACE(version);
        // The record is a little larger than the table and filled with a pattern. A refused
        // activation returns 1 and must leave each byte of it, the slots included, as the host had
        // it.
        unsigned char record[sizeof(HandlerTable) + 16];
        std::memset(record, 0xA5, sizeof record);
        EXPECT_EQ(activate(version, nullptr, record), 1);
        for (unsigned char byte : record) ASSERT_EQ(byte, 0xA5);
    }
}

TEST(ActivateFilter, VersionTwoFillsTheEightSlotsAndNoOtherWord) {
    ActivateFunction activate = module().requireServer(kFilterClass, kServerName);
    // The host's record may be larger than the eight slots: the words after
    // them belong to the host.
    struct {
        HandlerTable table;
        // These bytes follow the table in the same struct, so a write past the eighth slot would
        // land here and change the pattern.
        unsigned char after[16];
    } record;
    std::memset(&record, 0xA5, sizeof record);
    // A null lookup: the activation never calls it.
    EXPECT_EQ(activate(2, nullptr, &record.table), 0);
    // The table is read as eight consecutive pointers, which holds as long as it consists of
    // pointer-sized slots without padding. A slot added to it or taken away needs the count in the
    // loop changed as well.
    void* const* slots = reinterpret_cast<void* const*>(&record.table);
    void* marker;
    // The marker is a pointer made of the fill byte. A slot that still equals it was not written
    // by the activation, a case the null check alone would miss.
    std::memset(&marker, 0xA5, sizeof marker);
    for (int i = 0; i < 8; ++i) {
        EXPECT_NE(slots[i], nullptr) << i;
        EXPECT_NE(slots[i], marker) << i;
    }
    for (unsigned char byte : record.after) EXPECT_EQ(byte, 0xA5);
}

TEST(Instances, CreateGivesIndependentDefaults) {
    FilterServer server(module());
    // The handles are declared after the server and so are destroyed before it. Keep this order
    // wherever a test holds both.
    FilterInstanceHandle a = server.create(), b = server.create();
    ASSERT_NE(a.get(), b.get());
    for (const FilterInstanceHandle* h : {&a, &b}) {
        const FilterInstance& f = fieldsOf(*h);
        for (double c : f.coefficients) EXPECT_EQ(c, 0.0);
        EXPECT_EQ(f.divisor, 9.0);
        EXPECT_EQ(f.effect, 0);
    }
    // Writing to one instance and reading the other shows that they do not share storage, which
    // equal defaults alone would not prove.
    fieldsOf(a).effect = 5;
    EXPECT_EQ(fieldsOf(b).effect, 0);
}

TEST(Instances, CopyIsCompleteAndCopyOntoItselfChangesNothing) {
    FilterServer server(module());
    FilterInstanceHandle a = server.create(), b = server.create();
    FilterInstance* fa = &fieldsOf(a);
    *fa = testing::userKernel({1.5, -2, 3, 4, 5e-324, 6, 7, 8, -0.0}, -0.0);
    // No preset has the number -77, so the copy must carry the field over as it is stored, without
    // checking or limiting it. Likewise 5e-324 would become 0 if a coefficient passed through a
    // float.
    fa->effect = -77;
    const FilterInstance before = *fa;
    EXPECT_EQ(b.copyFrom(a), 0);
    EXPECT_TRUE(testing::sameFields(fieldsOf(b), before));
    EXPECT_TRUE(testing::sameFields(fieldsOf(a), before));
    EXPECT_EQ(a.copyFrom(a), 0);
    EXPECT_TRUE(testing::sameFields(fieldsOf(a), before));
}

TEST(Instances, FlagsDescriptionAndNullDestroy) {
    FilterServer server(module());
    const HandlerTable& t = server.handlers();
    EXPECT_EQ(t.flags(), 0);
    const char* const description = t.description();
    ASSERT_NE(description, nullptr);
    EXPECT_STREQ(description, "Qor Image Processor");
    t.destroy(nullptr);

    // The text is the module's constant: a later activation's table gives
    // the same one, and it is still whole after instances came and went.
    {
        FilterServer later(module());
        FilterInstanceHandle a = later.create(), b = later.create();
        EXPECT_EQ(a.copyFrom(b), 0);
        EXPECT_EQ(later.handlers().flags(), 0);
        // This compares the two addresses, not the characters, so an equal text stored elsewhere
        // would fail.
        EXPECT_EQ(later.handlers().description(), description);
    }
    EXPECT_STREQ(description, "Qor Image Processor");
}

TEST(Instances, ProcessThroughTheModuleEqualsTheEngine) {
    FilterServer server(module());
    FilterInstanceHandle handle = server.create();
    // The pointer leads to the instance's own fields inside the module, so what the loop writes
    // through it is what the next process call uses. One instance serves all effects in turn.
    FilterInstance* fields = &fieldsOf(handle);
    const RgbImage source = testing::randomImage(41, 23, 17);
    for (int32_t effect : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12}) {
        SCOPED_TRACE(effect);
        *fields = testing::userKernel({0.5, -1, 0.25, 2, 1.5, -0.75, 1, 0.125, -2}, 1.7);
        fields->effect = effect;
        // The same source and fields go through the module's handler and through the engine linked
        // into this program, and the images must be equal. Effect 12 adds a number that names no
        // preset.
        EXPECT_EQ(handle.process(source), testing::filtered(source, *fields));
    }
}

TEST(Instances, NullRecordsFromTheHostAreNeverFollowed) {
    EXPECT_EQ(module().requireServer(kFilterClass, kServerName)(2, nullptr, nullptr), 1);
    // The two activations treat a missing record differently: the filter's refuses with 1, while
    // the interface's reports 0.
    EXPECT_EQ(module().requireServer(kInterfaceClass, kServerName)(2, nullptr, nullptr), 0);
    FilterServer server(module());
    const HandlerTable& t = server.handlers();
    FilterInstanceHandle a = server.create();
    const FilterInstance before = fieldsOf(a);
    // A null on either side gives 0, the result an ordinary copy gives as well, so the return
    // value does not show whether anything was copied. The comparison at the end does.
    EXPECT_EQ(t.copy(nullptr, a.get()), 0);
    EXPECT_EQ(t.copy(a.get(), nullptr), 0);
    EXPECT_EQ(t.load(a.get(), nullptr), 0);
    EXPECT_EQ(t.save(a.get(), nullptr), 0);
    EXPECT_EQ(t.load(nullptr, nullptr), 0);
    t.process(a.get(), nullptr);
    t.process(nullptr, nullptr);
    EXPECT_TRUE(testing::sameFields(fieldsOf(a), before));
}

class NotAModule : public ::testing::Test {
protected:
    std::string writeFile(const std::string& name, const std::string& bytes) {
        const auto path = std::filesystem::temp_directory_path() / name;
        // The stream is a temporary, so it is closed at the end of this statement and the file is
        // complete before its path is handed to the loader.
        std::ofstream(path, std::ios::binary) << bytes;
        files_.push_back(path);
        return path.string();
    }
    // A faulty library built beside the module file.
    static std::string fixture(const std::string& name) {
        const std::string module = moduleBesideExecutable();
        // Cutting the length of the module's file name off the end leaves the directory with its
        // separator: dir/qor_imageproc.p becomes dir/fixtures/no_header.p. The length is taken
        // from the name written here, so a renamed module file needs this string changed too.
        return module.substr(0, module.size() - std::string("qor_imageproc.p").size()) + "fixtures/" + name + ".p";
    }
    void TearDown() override {
        // googletest calls TearDown after a failed assertion as well, so the written files are
        // removed whatever the outcome.
        for (const auto& f : files_) std::filesystem::remove(f);
    }
    std::vector<std::filesystem::path> files_;
};

TEST_F(NotAModule, EachFailureIsNamed) {
    auto failureOf = [](const std::string& path) {
        try {
            LoadedModule m(path);
        } catch (const ModuleError& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
            return e.failure();
        }
        ADD_FAILURE() << path << " loaded";
        // This is reached only if the library loaded. The value is one that none of the
        // expectations below ask for, so the comparison fails along with the recorded failure.
        return LoadFailure::kActivationRefused;
    };
    EXPECT_EQ(failureOf("no/such/qor_module.p"), LoadFailure::kNoSuchFile);
    EXPECT_EQ(failureOf(writeFile("qor_not_a_library.p", "just some text, not a library")),
              LoadFailure::kNotLoadable);
    EXPECT_EQ(failureOf(fixture("no_header")), LoadFailure::kNoHeader);
    EXPECT_EQ(failureOf(fixture("bad_magic")), LoadFailure::kBadMagic);
    EXPECT_EQ(failureOf(fixture("bad_version")), LoadFailure::kBadVersion);
}

TEST_F(NotAModule, FilterServersThatCannotServeAreRefusedByName) {
    const struct {
        const char* fixture;
        LoadFailure failure;
        const char* says;
    } cases[] = {
        {"no_filter_server", LoadFailure::kNoServer, "no server ImageFilterHandler"},
        {"refusing_filter", LoadFailure::kActivationRefused, "refused activation (result 1)"},
        // A slot left null would crash the first call through it.
        {"null_save_slot", LoadFailure::kNullHandler, "left the handler slot save null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        // Loading stands outside the try block because these libraries have a sound header and
        // must load. The error under test may come only from building the FilterServer, which
        // looks up the server, activates it and checks the slots.
        LoadedModule faulty(fixture(c.fixture));
        try {
            FilterServer server(faulty);
            ADD_FAILURE() << "the filter server was taken as sound";
        } catch (const ModuleError& e) {
            EXPECT_EQ(e.failure(), c.failure);
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
            // The message must name the library's path besides the reason, so that a host with
            // several modules can tell which one was refused.
            EXPECT_NE(std::string(e.what()).find(faulty.path()), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace qor::standin
