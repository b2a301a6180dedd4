#include "net/loader_trust.h"

namespace dorvex {

namespace {

// A name to pin to: present, and whole. A NUL inside would let a certificate for
// "Dorvex\0evil" read as "Dorvex" wherever a name is taken as a C string.
bool UsableName(const std::string& name) {
    return !name.empty() && name.find('\0') == std::string::npos;
}

bool SamePublisher(const SignatureInfo& a, const SignatureInfo& b) {
    return UsableName(a.organization) && UsableName(a.commonName) &&
           a.organization == b.organization && a.commonName == b.commonName;
}

} // namespace

LoaderTrust DecideLoaderTrust(bool builtSigned, const SignatureInfo& launcher,
                              const SignatureInfo& loader) {
    using S = SignatureInfo::Status;
    if (builtSigned) {
        // NB: never fall back to "unsigned, take anything" here: a signed build whose own
        // signature cannot be read (a path it cannot open, a damaged copy) would otherwise
        // replace the loader with whatever the network brought.
        if (launcher.status != S::Trusted || !UsableName(launcher.organization) ||
            !UsableName(launcher.commonName))
            return LoaderTrust::LauncherUnverified;
    } else if (launcher.status == S::Unsigned) {
        return LoaderTrust::Accepted; // a developer's build: nothing to pin to
    }
    if (loader.status == S::Unsigned)
        return LoaderTrust::Unsigned;
    if (loader.status != S::Trusted)
        return LoaderTrust::NotTrusted;
    // Organisation and common name are compared each whole and apart, so that no split of
    // one joined text ("A/B" + "C" against "A" + "B/C") can match another publisher.
    if (!SamePublisher(launcher, loader))
        return LoaderTrust::OtherPublisher;
    return LoaderTrust::Accepted;
}

namespace {
template <typename File> bool IsTrusted(File& file) {
    Platform& p = Platform::Get();
    const bool builtSigned = p.BuiltSigned();
    const SignatureInfo launcher = p.OwnSignature();
    if (!builtSigned && launcher.status == SignatureInfo::Status::Unsigned)
        return true; // no signature to read for the loader either
    return DecideLoaderTrust(builtSigned, launcher, file.Signature()) == LoaderTrust::Accepted;
}
} // namespace

bool LoaderIsTrusted(OutFile& download) {
    return IsTrusted(download);
}

bool InstalledLoaderIsTrusted(ProgramFile& installed) {
    // A developer's build checks the version alone, as before: it has no publisher to pin to.
    if (!Platform::Get().BuiltSigned())
        return true;
    return IsTrusted(installed);
}

} // namespace dorvex
