// Which downloaded loader may take the installed one's place. Other programs run
// LauncherLoader.exe from the install folder, and it comes over plain HTTP: anyone on the path
// could plant a program there. So a signed launcher takes only a loader that the system's
// signature check trusts and that its own publisher signed. An unsigned launcher (a
// developer's build) takes any loader, as before.
#pragma once

#include <string>

#include "platform/platform.h"

namespace dorvex {

enum class LoaderTrust {
    Accepted,       // the launcher is unsigned, or the loader passes both tests
    Unsigned,       // a signed launcher, a loader without signature
    NotTrusted,     // the system refuses the loader's signature (a changed byte, a bad chain)
    OtherPublisher, // trusted, but signed by someone else than the launcher's publisher
};

// The decision, from the two signatures alone.
LoaderTrust DecideLoaderTrust(const SignatureInfo& launcher, const SignatureInfo& loader);

// The decision for a downloaded loader at `path`, against the running launcher's signature.
bool LoaderIsTrusted(const std::string& path);

} // namespace dorvex
