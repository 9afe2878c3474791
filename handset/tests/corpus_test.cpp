// Replays the fuzz corpus of the .reg reader, and the default device's own
// .reg files, in the ordinary build, so every seed and every finding kept
// there stays checked.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

int Replay(const std::string &dir)
{
    int files = 0;
    for (const auto &e : std::filesystem::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        if (name[0] == '.' || !e.is_regular_file())
            continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(name);
        // A broken contract aborts the process, which fails the test.
        EXPECT_EQ(0, LLVMFuzzerTestOneInput(bytes.data(), bytes.size()));
        ++files;
    }
    return files;
}

TEST(RegFileCorpusTest, EverySeedKeepsTheContract) { EXPECT_GT(Replay(HANDSET_FUZZ_CORPUS_DIR), 0); }

TEST(RegFileCorpusTest, TheDefaultDeviceFilesKeepTheContract) { EXPECT_GT(Replay(HANDSET_PROVISION_DIR), 0); }

}  // namespace
