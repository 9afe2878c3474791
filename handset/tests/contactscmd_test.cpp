// handset contacts run as a process against a fresh image: the address book
// it keeps is the one the phone's number matching uses.

#include <fstream>

#include "device/text.h"
#include "pimstore/contacts.h"
#include "testing/testsupport.h"

namespace {

using testing_support::ProcessResult;

bool Has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// The image's contacts, read in this process (a failed read fails the test).
std::vector<pim::Contact> Contacts()
{
    std::vector<pim::Contact> all;
    EXPECT_EQ(pim::ContactResult::Ok, pim::ListContacts(&all));
    return all;
}

class ContactsCmdTest : public testing_support::FreshImageTest {
protected:
    void SetUp() override
    {
        FreshImageTest::SetUp();
        ASSERT_NE(nullptr, store());  // an empty device
    }
    ProcessResult Handset(const std::vector<std::string> &args) { return testing_support::RunProgram("handset", args); }
    std::string WriteVcf(const std::string &text)
    {
        std::string path = image_dir() + "/import.vcf";
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

}  // namespace

TEST_F(ContactsCmdTest, AddListFindAndDelete)
{
    ProcessResult r = Handset({"contacts", "add", "Anna Schmidt", "+49 30 1234567", "work:089 555"});
    ASSERT_EQ(0, r.exit_code) << r.output;
    EXPECT_EQ("added contact 1\n", r.output);
    ASSERT_EQ(0, Handset({"contacts", "add", "Ben", "home:112"}).exit_code);

    r = Handset({"contacts", "list"});
    EXPECT_EQ("1\tAnna Schmidt\tmobile:+49 30 1234567, work:089 555\n2\tBen\thome:112\n", r.output);

    // Any form of the number finds its contact.
    r = Handset({"contacts", "find", "0049 89 555"});
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ("1\tAnna Schmidt\twork\n", r.output);
    r = Handset({"contacts", "find", "+49 89 556"});
    EXPECT_EQ(1, r.exit_code);

    EXPECT_EQ(0, Handset({"contacts", "delete", "1"}).exit_code);
    r = Handset({"contacts", "delete", "1"});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_TRUE(Has(r.output, "there is no contact 1")) << r.output;
    EXPECT_EQ(pim::ContactResult::NotFound, pim::FindContactByNumber(u"030 1234567", nullptr, nullptr, nullptr));
    EXPECT_EQ("2\tBen\thome:112\n", Handset({"contacts", "list"}).output);
}

TEST_F(ContactsCmdTest, WrongCommandLinesAreRefused)
{
    const std::vector<std::vector<std::string>> lines = {
        {"contacts"},
        {"contacts", "add", "Anna"},
        {"contacts", "add", "", "112"},
        {"contacts", "add", "Anna", "fax:112"},
        {"contacts", "add", "Anna", "mobile:"},
        {"contacts", "delete", "x"},
        {"contacts", "delete", "0"},
        {"contacts", "list", "extra"},
        {"contacts", "call", "112"},
    };
    for (const auto &args : lines) {
        ProcessResult r = Handset(args);
        EXPECT_EQ(2, r.exit_code) << args.back() << ": " << r.output;
    }
    EXPECT_TRUE(Contacts().empty());
}

TEST_F(ContactsCmdTest, ImportsAVCardFileWhole)
{
    std::string path = WriteVcf(
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna\r\nTEL;TYPE=CELL:+49 30 1234567\r\nTEL;TYPE=HOME:030 7654321\r\n"
        "END:VCARD\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;John;;;\r\nTEL;TYPE=WORK:+44 20 7946 0018\r\nEND:VCARD\r\n");
    ProcessResult r = Handset({"contacts", "import", path});
    ASSERT_EQ(0, r.exit_code) << r.output;
    EXPECT_TRUE(Has(r.output, "imported 2 contacts")) << r.output;
    std::string field;
    std::u16string name;
    EXPECT_EQ(pim::ContactResult::Ok, pim::FindContactByNumber(u"0307654321", nullptr, &field, &name));
    EXPECT_EQ(u"Anna", name);
    EXPECT_EQ("home", field);
    EXPECT_EQ(pim::ContactResult::Ok, pim::FindContactByNumber(u"0044 20 79460018", nullptr, &field, &name));
    EXPECT_EQ(u"John Doe", name);
    EXPECT_EQ("work", field);
}

TEST_F(ContactsCmdTest, AMalformedFileIsRefusedWithItsLineAndNothingImported)
{
    std::string path = WriteVcf("BEGIN:VCARD\nVERSION:3.0\nFN:Anna\nTEL:+49 30 1234567\nEND:VCARD\n"
                                "BEGIN:VCARD\nVERSION:3.0\nFN:Ben\nTEL;TYPE=CELL +49 30 7\nEND:VCARD\n");
    ProcessResult r = Handset({"contacts", "import", path});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_TRUE(Has(r.output, path + ":9: ")) << r.output;
    EXPECT_TRUE(Has(r.output, "nothing was imported")) << r.output;
    EXPECT_TRUE(Contacts().empty());

    r = Handset({"contacts", "import", image_dir() + "/none.vcf"});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_TRUE(Has(r.output, "cannot open")) << r.output;
}

// The default device carries a sample address book and the component
// registrations the dial road needs; a bad address book keeps an image from
// being provisioned at all.
TEST_F(ContactsCmdTest, TheDefaultImageHasTheSampleAddressBook)
{
    // An image of its own that this process does not hold open (image init
    // --force refuses to replace an image another process uses); it is
    // provisioned, then started afresh.
    const std::string image = image_dir() + "/fresh";
    ASSERT_EQ(0, Handset({"--image", image, "image", "init"}).exit_code);
    ProcessResult r = Handset({"--image", image, "image", "init", "--force"});
    ASSERT_EQ(0, r.exit_code) << r.output;
    EXPECT_TRUE(Has(r.output, ", 3 contacts")) << r.output;
    EXPECT_EQ("1\tAnna Schmidt\tmobile\n", Handset({"--image", image, "contacts", "find", "0301234567"}).output);
    r = Handset({"--image", image, "reg", "query", "HKCR\\CLSID\\{B1AEBF6B-87A1-4451-8F28-C44995BECD20}\\InprocServer32"});
    EXPECT_TRUE(Has(r.output, "matchpad.dll")) << r.output;

    std::string from = image_dir() + "/provision";
    ASSERT_EQ(0, system(("mkdir -p " + from + " && cp " HANDSET_PROVISION_DIR "/*.reg " + from).c_str()));
    std::ofstream(from + "/bad.vcf") << "BEGIN:VCARD\nVERSION:3.0\nEND:VCARD\n";
    r = Handset({"--image", image, "image", "init", "--force", "--from", from});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_TRUE(Has(r.output, "bad.vcf:1: the card has no name")) << r.output;
    EXPECT_EQ(0, Handset({"--image", image, "contacts", "find", "0301234567"}).exit_code);  // the image as it was
}
