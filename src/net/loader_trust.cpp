#include "net/loader_trust.h"

namespace dorvex {

LoaderTrust DecideLoaderTrust(const SignatureInfo& launcher, const SignatureInfo& loader) {
    using S = SignatureInfo::Status;
    if (launcher.status == S::Unsigned)
        return LoaderTrust::Accepted;
    if (loader.status == S::Unsigned)
        return LoaderTrust::Unsigned;
    if (loader.status != S::Trusted)
        return LoaderTrust::NotTrusted;
    // NB: compare with the launcher's own subject even where the system does not trust the
    // launcher's chain: it is the publisher's name we pin, and a stranger's certificate that
    // some root trusts must not pass.
    if (loader.subject.empty() || loader.subject != launcher.subject)
        return LoaderTrust::OtherPublisher;
    return LoaderTrust::Accepted;
}

bool LoaderIsTrusted(const std::string& path) {
    Platform& p = Platform::Get();
    const SignatureInfo launcher = p.OwnSignature();
    if (launcher.status == SignatureInfo::Status::Unsigned)
        return true; // a developer's build: no signature to read for the loader either
    return DecideLoaderTrust(launcher, p.FileSignature(path)) == LoaderTrust::Accepted;
}

} // namespace dorvex
