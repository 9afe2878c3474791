// The battery, camera and LED verbs of the handset, run against a fresh image
// and checked through the platform calls the device code makes.

#include <windows.h>

#include <string>
#include <vector>

#include "cli.h"
#include "device/devicestate.h"
#include "testing/testsupport.h"

using testing_support::FreshImageTest;
using testing_support::ProcessResult;
using testing_support::RunProgram;

namespace {

// Each test drives a verb through a Run wrapper or the real program, then reads the outcome back
// with Power() or CameraValue(), so a verb that only reported success would still fail. In these
// tests status 0 means done and 2 means the arguments were refused.
class DeviceCommandTest : public FreshImageTest {
protected:
    // The verbs called in this process, on the test's image (made by the
    // first call, as the platform makes it).
    handset::Context Ctx()
    {
        // EXPECT rather than ASSERT, since a gtest ASSERT returns void and cannot be used in a
        // function that returns a value.
        EXPECT_NE(nullptr, store());
        handset::Context ctx;
        ctx.image = image_dir();
        return ctx;
    }
    int RunBatteryCommand(const handset::Args &args) { return handset::RunBattery(Ctx(), args); }
    int RunCameraCommand(const handset::Args &args) { return handset::RunCamera(Ctx(), args); }
    int RunLedCommand(const handset::Args &args) { return handset::RunLed(Ctx(), args); }
    static SYSTEM_POWER_STATUS_EX Power()
    {
        SYSTEM_POWER_STATUS_EX s = {};
        // TRUE asks for a fresh reading instead of cached power data, which matters because the
        // battery changes between calls.
        EXPECT_TRUE(GetSystemPowerStatusEx(&s, TRUE));
        return s;
    }
    // False covers a missing key, a missing value and a value that is not a four-byte REG_DWORD,
    // so callers can assert on it before looking at the number.
    static bool CameraValue(DWORD *value)
    {
        HKEY k;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Drivers\\VPD", 0, 0, &k) != ERROR_SUCCESS)
            return false;
        DWORD size = 4, type = 0;
        LONG r = RegQueryValueExW(k, u"DisableCamera", nullptr, &type, (BYTE *)value, &size);
        RegCloseKey(k);
        return r == ERROR_SUCCESS && type == REG_DWORD && size == 4;
    }
};

TEST_F(DeviceCommandTest, BatterySetsWhatThePowerManagerReports)
{
    // A bare number picks its own flag: 3 is critical, 14 low, 50 none, 80 high. A level word
    // replaces that flag, so 90 with critical is critical, while charging is added to it and puts
    // the handset on AC power. With none, the number is dropped and 255 is reported.
    struct Case {
        std::vector<std::string> args;
        BYTE percent, flags, acline;
    } cases[] = {
        {{"14"}, 14, BATTERY_FLAG_LOW, AC_LINE_OFFLINE},
        {{"80"}, 80, BATTERY_FLAG_HIGH, AC_LINE_OFFLINE},
        {{"50"}, 50, 0, AC_LINE_OFFLINE},
        {{"3"}, 3, BATTERY_FLAG_CRITICAL, AC_LINE_OFFLINE},
        {{"14", "charging"}, 14, BATTERY_FLAG_LOW | BATTERY_FLAG_CHARGING, AC_LINE_ONLINE},
        {{"90", "critical"}, 90, BATTERY_FLAG_CRITICAL, AC_LINE_OFFLINE},
        {{"10", "high"}, 10, BATTERY_FLAG_HIGH, AC_LINE_OFFLINE},
        {{"40", "low"}, 40, BATTERY_FLAG_LOW, AC_LINE_OFFLINE},
        {{"40", "none"}, 255, BATTERY_FLAG_NO_BATTERY, AC_LINE_ONLINE},
        {{"none"}, 255, BATTERY_FLAG_NO_BATTERY, AC_LINE_ONLINE},
        {{"255"}, 255, BATTERY_FLAG_UNKNOWN, AC_LINE_OFFLINE},
        {{"0"}, 0, BATTERY_FLAG_CRITICAL, AC_LINE_OFFLINE},
        {{"100"}, 100, BATTERY_FLAG_HIGH, AC_LINE_OFFLINE},
    };
    // All cases share one image, so each must also clear what the last one set: 90 critical
    // follows a charging case and expects AC to be offline again.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        ASSERT_EQ(0, RunBatteryCommand(c.args));
        SYSTEM_POWER_STATUS_EX s = Power();
        EXPECT_EQ(c.percent, s.BatteryLifePercent);
        EXPECT_EQ(c.flags, s.BatteryFlag);
        EXPECT_EQ(c.acline, s.ACLineStatus);
    }
}

TEST_F(DeviceCommandTest, BadBatteryArgumentsChangeNothing)
{
    // A known state to compare with after the loop; a refused command that stored even part of its
    // arguments would disturb it.
    ASSERT_EQ(0, RunBatteryCommand({"42", "low"}));
    const std::vector<std::vector<std::string>> bad = {
        {"101"}, {"-1"}, {"14%"}, {"abc"}, {""}, {"14", "empty"}, {"14", "low", "extra"}, {"1000"}, {"abc", "none"}};
    for (const auto &args : bad) {
        SCOPED_TRACE(args[0]);
        EXPECT_EQ(2, RunBatteryCommand(args));
    }
    EXPECT_EQ(42, Power().BatteryLifePercent);
    EXPECT_EQ(BATTERY_FLAG_LOW, Power().BatteryFlag);
}

TEST_F(DeviceCommandTest, ShowingPrintsTheState)
{
    ASSERT_EQ(0, RunBatteryCommand({"14", "charging"}));
    // The image already exists by now, so the capture holds only what the two showing verbs print.
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, RunBatteryCommand({}));
    EXPECT_EQ(0, RunLedCommand({}));
    std::string out = testing::internal::GetCapturedStdout();
    // 0x0a is the low flag 0x02 together with the charging flag 0x08.
    EXPECT_EQ("battery 14% flags=0x0a (low,charging) ac=online\nled off\n", out);
    EXPECT_EQ(2, RunLedCommand({"on"}));
}

TEST_F(DeviceCommandTest, CameraSwitchWritesDisableCamera)
{
    // 99 is neither of the values the switch writes, so a read that stored nothing would show.
    DWORD value = 99;
    ASSERT_EQ(0, RunCameraCommand({"disable"}));
    ASSERT_TRUE(CameraValue(&value));
    EXPECT_EQ(1u, value);
    ASSERT_EQ(0, RunCameraCommand({"enable"}));
    ASSERT_TRUE(CameraValue(&value));
    EXPECT_EQ(0u, value);
    EXPECT_EQ(2, RunCameraCommand({"off"}));
    // The stored value is 0 here, so acting on the first word before rejecting the second would
    // turn it to 1.
    EXPECT_EQ(2, RunCameraCommand({"disable", "now"}));
    ASSERT_TRUE(CameraValue(&value));
    EXPECT_EQ(0u, value);
    EXPECT_EQ(0, RunCameraCommand({}));
}

TEST_F(DeviceCommandTest, VerbsOfTheHandsetProgram)
{
    // This must run before store() is first called, because that call makes the image.
    ProcessResult r = RunProgram("handset", {"battery"});
    EXPECT_EQ(1, r.exit_code) << r.output;  // no image yet: nothing is made
    ASSERT_NE(nullptr, store());
    r = RunProgram("handset", {"battery", "14", "charging"});
    EXPECT_EQ(0, r.exit_code) << r.output;
    EXPECT_EQ(14, Power().BatteryLifePercent);
    r = RunProgram("handset", {"battery", "14", "sideways"});
    EXPECT_EQ(2, r.exit_code) << r.output;
    r = RunProgram("handset", {"camera", "disable"});
    EXPECT_EQ(0, r.exit_code) << r.output;
    DWORD value = 0;
    ASSERT_TRUE(CameraValue(&value));
    EXPECT_EQ(1u, value);
    r = RunProgram("handset", {"led"});
    EXPECT_EQ(0, r.exit_code) << r.output;
    EXPECT_EQ("led off\n", r.output);
    // The settings verb knows the battery and checks it too.
    r = RunProgram("handset", {"settings", "set", "battery.percent", "150"});
    // A value out of range gives 1 here, unlike the 2 of a bad battery argument.
    EXPECT_EQ(1, r.exit_code) << r.output;
    r = RunProgram("handset", {"settings", "set", "fault.led", "closed"});
    EXPECT_EQ(0, r.exit_code) << r.output;
    EXPECT_EQ("closed", store()->Setting("fault.led"));
}

}  // namespace
