// The dial-request preprocessor as the platform loads it: the library named
// in the registry (HKLM\Software\Velmor\DialStage\Preprocessor, "Dll") is
// loaded with LoadLibraryW, so its entry point runs, and its
// PreprocessDialRequestEx is looked up by name.
#pragma once

#include <dialpreproc.h>

#include <string>

namespace phoneapp {

class Preprocessor {
public:
    Preprocessor() = default;
    ~Preprocessor() { Unload(); }
    Preprocessor(const Preprocessor &) = delete;
    Preprocessor &operator=(const Preprocessor &) = delete;

    // Loads the registered library. False when none is registered, it cannot
    // be loaded or it lacks the function (kind phone.preprocessor says which).
    bool Load();
    // Frees the library (its entry point detaches).
    void Unload();
    bool loaded() const { return fn_ != nullptr; }
    const std::u16string &name() const { return name_; }

    DWORD Preprocess(DWORD first, LPCWSTR dial, DWORD third, const PHONEMAKECALLINFO *call) const
    {
        return fn_(first, dial, third, call);
    }

private:
    HMODULE module_ = nullptr;
    PFN_PREPROCESSDIALREQUESTEX fn_ = nullptr;
    std::u16string name_;
};

}  // namespace phoneapp
