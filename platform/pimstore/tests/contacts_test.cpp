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

class ContactsTest : public FreshImageTest {
protected:
    void SetUp() override
    {
        FreshImageTest::SetUp();
        pim::AddContact(u"Anna", {{"mobile", u"+49 30 1234567"}});
        pim::AddContact(u"Emergency", {{"home", u"112"}});
    }
};

TEST_F(ContactsTest, FindsTheContactOfEveryFormOfItsNumber)
{
    for (const char16_t *n : {u"+49 30 1234567", u"004930 1234567", u"030 1234567", u"0301234567"}) {
        std::u16string name;
        EXPECT_NE(0, pim::FindContactByNumber(n, nullptr, &name)) << device::ToUtf8(n);
        EXPECT_EQ(u"Anna", name);
    }
    EXPECT_EQ(0, pim::FindContactByNumber(u"1234567", nullptr, nullptr));  // no area code: another number
    EXPECT_NE(0, pim::FindContactByNumber(u"112", nullptr, nullptr));      // a short number matches itself
    EXPECT_EQ(0, pim::FindContactByNumber(u"+49 112", nullptr, nullptr));  // and only itself
}

TEST_F(ContactsTest, HomeNetworkComesFromTheDevice)
{
    // In a French network, 030... is a French national number.
    store()->SetSetting("network.country_code", "33");
    EXPECT_EQ(0, pim::FindContactByNumber(u"030 1234567", nullptr, nullptr));
    pim::AddContact(u"Paris", {{"work", u"+33 30 1234567"}});
    EXPECT_NE(0, pim::FindContactByNumber(u"030 1234567", nullptr, nullptr));
}

TEST_F(ContactsTest, FindMatchingContactThroughTheApplicationObject)
{
    HMODULE pim = LoadLibraryW(u"pimstore.dll");
    ASSERT_NE(nullptr, pim);
    auto get = (HRESULT(*)(REFCLSID, REFIID, void **))GetProcAddressW(pim, u"DllGetClassObject");
    ASSERT_NE(nullptr, get);
    IClassFactory *f = nullptr;
    ASSERT_EQ(S_OK, get(CLSID_Application, IID_IClassFactory, (void **)&f));
    IPOutlookApp *app = nullptr;
    ASSERT_EQ(S_OK, f->CreateInstance(nullptr, IID_IPOutlookApp, (void **)&app));
    f->Release();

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
    FreeLibrary(pim);
}

TEST_F(ContactsTest, DeleteAndList)
{
    auto all = pim::ListContacts();
    ASSERT_EQ(2u, all.size());
    EXPECT_EQ(u"Anna", all[0].name);
    ASSERT_EQ(1u, all[0].numbers.size());
    EXPECT_TRUE(pim::DeleteContact(all[0].id));
    EXPECT_FALSE(pim::DeleteContact(all[0].id));
    EXPECT_EQ(0, pim::FindContactByNumber(u"030 1234567", nullptr, nullptr));
}
