// Which downloaded loader may take the installed one's place. Other programs run
// LauncherLoader.exe from the install folder, and it comes over plain HTTP: anyone on the path
// could plant a program there. So a signed launcher takes only a loader that the system's
// signature check trusts and that its own publisher signed. A launcher built signed fails
// closed: where it cannot read or trust its own signature, it takes no loader at all. Only a
// developer's build, made unsigned, takes any loader.
#pragma once

#include <string>

#include "platform/platform.h"

namespace dorvex {

enum class LoaderTrust {
    Accepted,           // a developer's unsigned launcher, or the loader passes every test
    LauncherUnverified, // built signed, but its own signature is unreadable or not trusted
    Unsigned,           // a signed launcher, a loader without signature
    NotTrusted,         // the system refuses the loader's signature (a changed byte, a bad chain)
    OtherPublisher,     // trusted, but not signed by the launcher's own publisher
};

// The decision, from how the launcher was built and the two signatures alone.
LoaderTrust DecideLoaderTrust(bool builtSigned, const SignatureInfo& launcher,
                              const SignatureInfo& loader);

// The decision for a complete download, read through its open handle, against the running
// launcher's signature.
bool LoaderIsTrusted(OutFile& download);

// The same decision for the installed loader, read through its open handle. A launcher built
// signed counts a loader as current only when it would also take it as a download: a loader
// with the right version number but planted by someone else (copied in while the folder was
// open, or by a tool that keeps the version) is replaced.
bool InstalledLoaderIsTrusted(ProgramFile& installed);

} // namespace dorvex
