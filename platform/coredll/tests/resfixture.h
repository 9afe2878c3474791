// A fresh image per test with the resource fixture module loaded.
#pragma once

#include <windows.h>

#include "testing/testsupport.h"

class ResFixtureTest : public testing_support::FreshImageTest {
protected:
    void SetUp() override
    {
        FreshImageTest::SetUp();
        module_ = LoadLibraryW(u"resfixture.dll");
        ASSERT_NE(nullptr, module_);
    }
    void TearDown() override
    {
        if (module_)
            FreeLibrary(module_);
        FreshImageTest::TearDown();
    }
    HMODULE module_ = nullptr;
};
