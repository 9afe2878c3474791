// Replays the fuzz corpora of the .reg and the vCard readers, and the
// default device's own files, in the ordinary build, so every seed and every
// finding kept there stays checked.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
int VCardFuzzInput(const uint8_t *data, size_t size);

namespace {

using FuzzInput = int (*)(const uint8_t *, size_t);

// Every file of a folder (with the extension, when one is given).
int Replay(const std::string &dir, FuzzInput input = LLVMFuzzerTestOneInput, const std::string &extension = "")
{
    int files = 0;
    for (const auto &e : std::filesystem::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        if (name[0] == '.' || !e.is_regular_file() || (!extension.empty() && e.path().extension() != extension))
            continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(name);
        // A broken contract aborts the process, which fails the test.
        EXPECT_EQ(0, input(bytes.data(), bytes.size()));
        ++files;
    }
    return files;
}

TEST(RegFileCorpusTest, EverySeedKeepsTheContract) { EXPECT_GT(Replay(HANDSET_FUZZ_CORPUS_DIR), 0); }

TEST(RegFileCorpusTest, TheDefaultDeviceFilesKeepTheContract) { EXPECT_GT(Replay(HANDSET_PROVISION_DIR), 0); }

TEST(VCardCorpusTest, EverySeedAndTheDefaultAddressBookKeepTheContract)
{
    EXPECT_GT(Replay(HANDSET_VCARD_CORPUS_DIR, VCardFuzzInput), 0);
    EXPECT_GT(Replay(HANDSET_PROVISION_DIR, VCardFuzzInput, ".vcf"), 0);
}

}  // namespace
