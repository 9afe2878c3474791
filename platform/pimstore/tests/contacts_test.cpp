#include <pimstore.h>

#include "pimstore/contacts.h"
#include "pimstore/numbermatch.h"
#include "device/text.h"
#include "testing/testsupport.h"

using testing_support::FreshImageTest;

TEST(NumberMatch, FormsOfOneNumberShareAKey)
{
    pim::HomeNetwork de;  // country code 49, trunk prefix 0, international prefix 00
    struct Case {
        const char16_t *number;
        const char *key;
    } cases[] = {
        {u"+49 30 1234567", "+49301234567"},
        {u"004930 1234567", "+49301234567"},
        {u"030 1234567", "+49301234567"},
        {u"(030) 123-45.67", "+49301234567"},
        {u"+33 1 23456789", "+33123456789"},
        {u"0033 1 23456789", "+33123456789"},
        {u"112", "=112"},
        {u"1234567", "=1234567"},
        {u"*31#", "=*31#"},
        {u"", ""},
        {u"+", ""},
        {u"- ()", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.key, pim::MatchKey(c.number, de)) << device::ToUtf8(c.number);
}

constexpr pim::ContactResult Ok = pim::ContactResult::Ok, None = pim::ContactResult::NotFound,
                              Failed = pim::ContactResult::Failed;

pim::ContactResult Find(const char16_t *number) { return pim::FindContactByNumber(number, nullptr, nullptr, nullptr); }

class ContactsTest : public FreshImageTest {
protected:
    void SetUp() override
    {
        FreshImageTest::SetUp();
        pim::AddContact(u"Anna", {{"mobile", u"+49 30 1234567"}});
        pim::AddContact(u"Emergency", {{"home", u"112"}});
    }
    void TearDown() override
    {
        if (module_)
            FreeLibrary(module_);
        FreshImageTest::TearDown();
    }
    // A new application object of pimstore.dll, not logged on.
    void CreateApp(IPOutlookApp **app)
    {
        module_ = LoadLibraryW(u"pimstore.dll");
        ASSERT_NE(nullptr, module_);
        auto get = (HRESULT(*)(REFCLSID, REFIID, void **))GetProcAddressW(module_, u"DllGetClassObject");
        ASSERT_NE(nullptr, get);
        IClassFactory *f = nullptr;
        ASSERT_EQ(S_OK, get(CLSID_Application, IID_IClassFactory, (void **)&f));
        ASSERT_EQ(S_OK, f->CreateInstance(nullptr, IID_IPOutlookApp, (void **)app));
        f->Release();
    }

    HMODULE module_ = nullptr;
};

TEST_F(ContactsTest, FindsTheContactOfEveryFormOfItsNumber)
{
    for (const char16_t *n : {u"+49 30 1234567", u"004930 1234567", u"030 1234567", u"0301234567"}) {
        std::u16string name;
        EXPECT_EQ(Ok, pim::FindContactByNumber(n, nullptr, nullptr, &name)) << device::ToUtf8(n);
        EXPECT_EQ(u"Anna", name);
    }
    EXPECT_EQ(None, Find(u"1234567"));  // no area code: another number
    EXPECT_EQ(Ok, Find(u"112"));        // a short number matches itself
    EXPECT_EQ(None, Find(u"+49 112"));  // and only itself
    EXPECT_EQ(None, Find(u"- ()"));     // no digits: nothing to match, not a failure
}

TEST_F(ContactsTest, HomeNetworkComesFromTheDevice)
{
    // In a French network, 030... is a French national number.
    store()->SetSetting("network.country_code", "33");
    EXPECT_EQ(None, Find(u"030 1234567"));
    pim::AddContact(u"Paris", {{"work", u"+33 30 1234567"}});
    EXPECT_EQ(Ok, Find(u"030 1234567"));
}

TEST_F(ContactsTest, FindMatchingContactThroughTheApplicationObject)
{
    IPOutlookApp *app = nullptr;
    ASSERT_NO_FATAL_FAILURE(CreateApp(&app));

    IItem *item = nullptr;
    CEPROPID prop = 0;
    // Not logged on yet.
    EXPECT_TRUE(FAILED(FindMatchingContact(app, u"030 1234567", FMCF_ALLPHONEFIELDS | FMCF_FINDFIRST, &item, &prop)));
    ASSERT_EQ(S_OK, app->Logon(0));
    ASSERT_EQ(S_OK, FindMatchingContact(app, u"030 1234567", 0x80000001, &item, &prop));
    ASSERT_NE(nullptr, item);
    EXPECT_EQ((CEPROPID)PIMPR_MOBILE_TELEPHONE_NUMBER, prop);
    BSTR name = nullptr;
    ASSERT_EQ(S_OK, item->get_DisplayName(&name));
    EXPECT_EQ(u"Anna", std::u16string(name));
    SysFreeString(name);
    item->Release();
    item = nullptr;
    EXPECT_TRUE(FAILED(FindMatchingContact(app, u"030 7654321", 0x80000001, &item, &prop)));
    EXPECT_EQ(nullptr, item);
    app->Release();
}

TEST_F(ContactsTest, DeleteAndList)
{
    std::vector<pim::Contact> all;
    ASSERT_EQ(Ok, pim::ListContacts(&all));
    ASSERT_EQ(2u, all.size());
    EXPECT_EQ(u"Anna", all[0].name);
    ASSERT_EQ(1u, all[0].numbers.size());
    EXPECT_EQ(Ok, pim::DeleteContact(all[0].id));
    EXPECT_EQ(None, pim::DeleteContact(all[0].id));
    EXPECT_EQ(None, Find(u"030 1234567"));
}

// With the store's reads failing (the test fault fault.store=read), a lookup,
// the listing and a deletion are failures, never "no contact" or an empty
// address book, and nothing is lost: once the fault is lifted every contact
// is there.
TEST_F(ContactsTest, AFailedReadIsAFailureNotNoContact)
{
    ASSERT_TRUE(store()->SetSetting("fault.store", "read"));
    std::vector<pim::Contact> all;
    EXPECT_EQ(Failed, pim::ListContacts(&all));
    EXPECT_TRUE(all.empty());
    for (const char16_t *n : {u"030 1234567", u"030 7654321"})
        EXPECT_EQ(Failed, Find(n)) << device::ToUtf8(n);
    EXPECT_EQ(Failed, pim::DeleteContact(1));
    ASSERT_TRUE(store()->DeleteSetting("fault.store"));
    ASSERT_EQ(Ok, pim::ListContacts(&all));
    EXPECT_EQ(2u, all.size());
    EXPECT_EQ(Ok, Find(u"030 1234567"));
}

// FindMatchingContact tells a store that cannot be read from a number that
// belongs to no contact, by its result and in the log.
TEST_F(ContactsTest, FindMatchingContactReportsAFailedLookup)
{
    IPOutlookApp *app = nullptr;
    ASSERT_NO_FATAL_FAILURE(CreateApp(&app));
    ASSERT_EQ(S_OK, app->Logon(0));
    ASSERT_TRUE(store()->SetSetting("fault.store", "read"));
    IItem *item = nullptr;
    CEPROPID prop = 0;
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_READ_FAULT), FindMatchingContact(app, u"030 1234567", 0, &item, &prop));
    EXPECT_EQ(nullptr, item);
    ASSERT_TRUE(store()->DeleteSetting("fault.store"));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), FindMatchingContact(app, u"030 7654321", 0, &item, &prop));
    app->Release();

    auto events = testing_support::Events("contacts.match");
    ASSERT_EQ(2u, events.size());
    EXPECT_NE(std::string::npos, events[0].details.find("result=failed")) << events[0].details;
    EXPECT_NE(std::string::npos, events[1].details.find("result=none")) << events[1].details;
}
