// Replays the wsprintfW fuzz corpus through the fuzz target, so every build
// (not only the clang fuzz build) runs the inputs that once mattered.

#include <dirent.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

TEST(WsprintfFuzzCorpus, EveryInputRunsCleanly)
{
    std::vector<std::string> files;
    DIR *d = opendir(WSPRINTF_CORPUS_DIR);
    ASSERT_NE(nullptr, d) << WSPRINTF_CORPUS_DIR;
    while (struct dirent *e = readdir(d))
        if (e->d_name[0] != '.')
            files.push_back(std::string(WSPRINTF_CORPUS_DIR) + "/" + e->d_name);
    closedir(d);
    ASSERT_FALSE(files.empty());
    for (const auto &f : files) {
        SCOPED_TRACE(f);
        std::ifstream in(f, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        std::string bytes = ss.str();
        EXPECT_EQ(0, LLVMFuzzerTestOneInput((const uint8_t *)bytes.data(), bytes.size()));
    }
}
