// The device settings: text values by name (settings table), cached like the
// registry (Validate, storechanges.cpp). A setting that cannot be read
// answers the caller's default and is not cached.

#include <cstdlib>

#include "sql.h"
#include "store.h"

namespace device {

std::string Store::Setting(const std::string &name, const std::string &def)
{
    CacheRead read(*this);
    Validate(kSettings);
    auto it = setting_cache_.find(name);
    while (it == setting_cache_.end() && read.Miss()) {
        Validate(kSettings);
        it = setting_cache_.find(name);
    }
    if (it == setting_cache_.end()) {
        // A failed read answers the default and is not cached.
        Stmt st = Prepare("SELECT value FROM settings WHERE name=?");
        st.Bind(1, name);
        switch (st.Step()) {
        case Step::Row:
            it = setting_cache_.emplace(name, std::make_pair(true, st.Text(0))).first;
            break;
        case Step::Done:
            it = setting_cache_.emplace(name, std::make_pair(false, std::string())).first;
            break;
        case Step::Error:
            return def;
        }
    }
    return it->second.first ? it->second.second : def;
}

int64_t Store::SettingInt(const std::string &name, int64_t def)
{
    std::string v = Setting(name, "");
    if (v.empty())
        return def;
    char *end = nullptr;
    long long n = strtoll(v.c_str(), &end, 0);
    return (end && *end == 0) ? (int64_t)n : def;
}

bool Store::SetSetting(const std::string &name, const std::string &value)
{
    return WriteScoped([&](Store &s) {
        Stmt st = s.Prepare("INSERT INTO settings(name, value) VALUES(?,?) "
                            "ON CONFLICT(name) DO UPDATE SET value=excluded.value");
        st.Bind(1, name).Bind(2, value);
        return st.Done();
    }, kSettings, false);
}

bool Store::DeleteSetting(const std::string &name)
{
    return WriteScoped([&](Store &s) {
        Stmt st = s.Prepare("DELETE FROM settings WHERE name=?");
        st.Bind(1, name);
        return st.Done();
    }, kSettings, false);
}

bool Store::AllSettings(std::vector<std::pair<std::string, std::string>> *out)
{
    out->clear();
    Step r = Step::Error;
    Read([&](Store &s) {
        Stmt st = s.Prepare("SELECT name, value FROM settings ORDER BY name");
        while ((r = st.Step()) == Step::Row)
            out->emplace_back(st.Text(0), st.Text(1));
        return true;
    });
    if (r != Step::Done)
        out->clear();  // not half a list
    return r == Step::Done;
}

}  // namespace device
