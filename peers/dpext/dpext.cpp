// dpext.dll, the sample next dial-request preprocessing library: it answers
// what the device settings say and logs every call, so a test or a person
// sees what the chain handed on.
//
//   dpext.answer.preprocess  PreprocessDialRequest's answer, default 1 (dial)
//   dpext.answer.immediate   IsImmediateDialRequestRequired's answer, default 0

#include <windows.h>

#include <string>

#include "device/eventlog.h"
#include "device/store.h"

namespace {

DWORD Answer(const char *setting, DWORD def)
{
    device::Store *s = device::Store::Get();
    return s ? (DWORD)s->SettingInt(setting, def) : def;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) DWORD WINAPI PreprocessDialRequest(DWORD dwFirst, LPCWSTR pszDialString,
                                                                          DWORD dwThird)
{
    DWORD answer = Answer("dpext.answer.preprocess", 1);
    device::EventBuilder("dpext.preprocess")
        .Num("first", dwFirst)
        .Str("dial", pszDialString)
        .Num("third", dwThird)
        .Num("answer", answer);
    return answer;
}

__attribute__((visibility("default"))) DWORD WINAPI IsImmediateDialRequestRequired(DWORD dwValue)
{
    DWORD answer = Answer("dpext.answer.immediate", 0);
    device::EventBuilder("dpext.immediate").Num("value", dwValue).Num("answer", answer);
    return answer;
}

}  // extern "C"
