// The host phone application's window classes that talkres's templates
// name: the phone buttons, the accumulator, the branding line, the status
// icons (signal, battery, the device clock), the call-state and caller
// lines and the rest of the MS_PHONE_* family. They are registered
// process-wide (the templates are made by the dialog manager from talkres's
// module) and draw themselves plainly: text in the shell's font, flat
// frames. The list views and owner-drawn buttons are the platform's.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace phoneapp {

// Registers every host class that is not registered yet; true when all of
// them are (again) registered afterwards.
bool RegisterHostClasses();

// The host's class names.
const std::vector<std::u16string> &HostClassNames();

}  // namespace phoneapp
