// Power: the battery as GetSystemPowerStatusEx reports it, and the idle timer.

#include <windows.h>

#include <string>

#include "device/devicestate.h"
#include "testing/testsupport.h"

using testing_support::Events;
using testing_support::FreshImageTest;

namespace {

class PowerTest : public FreshImageTest {
protected:
    // Fills the record with 0xAB before the call, so a field the call does not write shows up as
    // 171 and not as a plausible zero.
    SYSTEM_POWER_STATUS_EX Status(BOOL update = TRUE)
    {
        SYSTEM_POWER_STATUS_EX s;
        memset(&s, 0xAB, sizeof s);
        EXPECT_TRUE(GetSystemPowerStatusEx(&s, update));
        return s;
    }
};

TEST_F(PowerTest, ReportsTheBatteryTheImageHolds)
{
    struct Case {
        const char *percent, *flags, *acline;
        BYTE want_percent, want_flags, want_acline;
    } cases[] = {
        {nullptr, nullptr, nullptr, 100, BATTERY_FLAG_HIGH, AC_LINE_OFFLINE},  // a new image: full battery
        {"14", "0x02", "0", 14, BATTERY_FLAG_LOW, AC_LINE_OFFLINE},
        {"0", "4", "0", 0, BATTERY_FLAG_CRITICAL, AC_LINE_OFFLINE},
        {"50", "0x08", "1", 50, BATTERY_FLAG_CHARGING, AC_LINE_ONLINE},
        {"255", "0x80", "1", 255, BATTERY_FLAG_NO_BATTERY, AC_LINE_ONLINE},
        {"101", "1", "0", 255, BATTERY_FLAG_HIGH, AC_LINE_OFFLINE},  // out of range: no reading
        {"-1", "1", "0", 255, BATTERY_FLAG_HIGH, AC_LINE_OFFLINE},
        {"many", "lots", "0", 255, BATTERY_FLAG_UNKNOWN, AC_LINE_OFFLINE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.percent ? c.percent : "unset");
        // The unset row has to stay first: the settings are kept in one store for the whole loop,
        // so a later row would find the values of the row before it.
        if (c.percent) {
            store()->SetSetting("battery.percent", c.percent);
            store()->SetSetting("battery.flags", c.flags);
            store()->SetSetting("battery.acline", c.acline);
        }
        SYSTEM_POWER_STATUS_EX s = Status();
        EXPECT_EQ(c.want_percent, s.BatteryLifePercent);
        // Percent and flags are judged apart: "101" reads as 255 while its flag "1" still counts
        // as high. Flags are accepted in hex ("0x02") and in decimal ("4").
        EXPECT_EQ(c.want_flags, s.BatteryFlag);
        EXPECT_EQ(c.want_acline, s.ACLineStatus);
        EXPECT_EQ(0, s.Reserved1);
        EXPECT_EQ(BATTERY_LIFE_UNKNOWN, s.BatteryLifeTime);
        EXPECT_EQ(BATTERY_FLAG_NO_BATTERY, s.BackupBatteryFlag);
    }
}

TEST_F(PowerTest, WithoutRefreshAnswersFromTheLastReading)
{
    device::WriteBattery(store(), {50, BATTERY_FLAG_LOW, false});
    // This refresh takes the reading that the FALSE call below must repeat: 50 is read, 10 is
    // written, FALSE still gives 50, and the next TRUE gives 10.
    EXPECT_EQ(50, Status(TRUE).BatteryLifePercent);
    device::WriteBattery(store(), {10, BATTERY_FLAG_LOW, false});
    EXPECT_EQ(50, Status(FALSE).BatteryLifePercent);
    EXPECT_EQ(10, Status(TRUE).BatteryLifePercent);
}

TEST_F(PowerTest, FailuresLeaveTheRecordAlone)
{
    // Cleared first, so an error code left by an earlier call cannot satisfy the check.
    SetLastError(0);
    EXPECT_FALSE(GetSystemPowerStatusEx(nullptr, TRUE));
    EXPECT_EQ((DWORD)ERROR_INVALID_PARAMETER, GetLastError());
    store()->SetSetting("fault.power", "fail");
    SYSTEM_POWER_STATUS_EX s;
    // A known fill shows that the failed call wrote neither of the checked fields.
    memset(&s, 0x5A, sizeof s);
    EXPECT_FALSE(GetSystemPowerStatusEx(&s, TRUE));
    EXPECT_EQ(0x5A, s.BatteryLifePercent);
    EXPECT_EQ(0x5A, s.BatteryFlag);
}

TEST_F(PowerTest, IdleTimerResetsAreCounted)
{
    for (int i = 0; i < 3; ++i)
        SystemIdleTimerReset();
    // Three resets must give exactly three events, neither merged nor dropped.
    EXPECT_EQ(3u, Events("power.idle_reset").size());
}

}  // namespace
